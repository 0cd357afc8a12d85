#pragma once
// One budget for the bytes that peers make the server hold: partly received input and output queued
// for them, over every connection of every listener. Each connection has its own caps, but only this
// bounds their sum.
//
// Every holder opens an Account and sets what it holds whenever that changes (or at least when it grows).
// A new peer is let in only while the budget has room for its pre-connect allowance (admits()). When the
// total goes over the limit the largest accounts that are not admitted are shed, largest first, until
// it is under again: their shed handler is called once (it should end the peer, from the event loop)
// and they stop counting. Admitted accounts (attendees whose connect was accepted) are never shed.

#include <QString>
#include <functional>
#include <memory>
#include <unordered_set>

namespace rtmp {

class MemoryBudget {
public:
    using Shed = std::function<void(const QString& reason)>;

    class Account {
    public:
        ~Account();
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;

        // What this holder holds now. Ignored once it was shed.
        void set(qint64 bytes);
        qint64 bytes() const { return bytes_; }
        void setAdmitted(bool admitted) { admitted_ = admitted; }
        bool admitted() const { return admitted_; }
        bool shed() const { return shed_; }

    private:
        friend class MemoryBudget;
        Account(MemoryBudget* budget, Shed shed) : budget_(budget), onShed_(std::move(shed)) {}
        MemoryBudget* budget_;
        Shed onShed_;
        qint64 bytes_ = 0;
        bool admitted_ = false;
        bool shed_ = false;
    };

    explicit MemoryBudget(qint64 limitBytes) : limit_(limitBytes) {}
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The account must not outlive the budget.
    std::unique_ptr<Account> open(Shed shed);
    // Room for one more peer holding `allowance` bytes.
    bool admits(qint64 allowance) const { return used_ + allowance <= limit_; }

    qint64 limit() const { return limit_; }
    qint64 used() const { return used_; }
    qint64 peak() const { return peak_; }
    int accountCount() const { return int(accounts_.size()); }
    quint64 shedCount() const { return shedCount_; }

private:
    void changed(Account* account, qint64 bytes);
    void shedUntilUnder();

    qint64 limit_;
    qint64 used_ = 0;
    qint64 peak_ = 0;
    quint64 shedCount_ = 0;
    std::unordered_set<Account*> accounts_;
    bool shedding_ = false;
};

} // namespace rtmp
