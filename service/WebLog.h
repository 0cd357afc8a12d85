#pragma once
// The web log endpoint's memory: the last N log reports that clients sent in debug mode.

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <deque>

namespace service {

struct WebLogLine {
    QDateTime received;
    QString email;
    QString directory;
    QString event;
    QString caller;
};

class WebLog {
public:
    explicit WebLog(int capacity) : capacity_(std::max(1, capacity)) {}
    void add(WebLogLine line) {
        lines_.push_back(std::move(line));
        while (int(lines_.size()) > capacity_)
            lines_.pop_front();
        ++total_;
    }
    const std::deque<WebLogLine>& lines() const { return lines_; }
    qint64 total() const { return total_; }
    QJsonArray toJson() const;

private:
    int capacity_;
    std::deque<WebLogLine> lines_;
    qint64 total_ = 0;
};

} // namespace service
