#include "rtmp/server/MemoryBudget.h"

#include <algorithm>
#include <vector>

namespace rtmp {

MemoryBudget::Account::~Account() {
    if (budget_) {
        budget_->used_ -= bytes_;
        budget_->accounts_.erase(this);
    }
}

void MemoryBudget::Account::set(qint64 bytes) {
    if (shed_ || !budget_) return;
    budget_->changed(this, std::max<qint64>(0, bytes));
}

MemoryBudget::~MemoryBudget() {
    for (Account* a : accounts_)
        a->budget_ = nullptr;
}

std::unique_ptr<MemoryBudget::Account> MemoryBudget::open(Shed shed) {
    std::unique_ptr<Account> a(new Account(this, std::move(shed)));
    accounts_.insert(a.get());
    return a;
}

void MemoryBudget::changed(Account* account, qint64 bytes) {
    used_ += bytes - account->bytes_;
    account->bytes_ = bytes;
    peak_ = std::max(peak_, used_);
    if (used_ > limit_) shedUntilUnder();
}

void MemoryBudget::shedUntilUnder() {
    // A shed handler may change other accounts; one pass at a time.
    if (shedding_) return;
    shedding_ = true;
    std::vector<Account*> candidates;
    for (Account* a : accounts_) {
        if (!a->admitted_ && !a->shed_ && a->bytes_ > 0) candidates.push_back(a);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Account* x, const Account* y) { return x->bytes_ > y->bytes_; });
    std::vector<Account*> victims;
    for (Account* a : candidates) {
        if (used_ <= limit_) break;
        // What it holds is freed when the peer ends, which its handler sees to.
        used_ -= a->bytes_;
        a->bytes_ = 0;
        a->shed_ = true;
        ++shedCount_;
        victims.push_back(a);
    }
    shedding_ = false;
    for (Account* a : victims) {
        if (accounts_.count(a) && a->onShed_)
            a->onShed_(QStringLiteral("the server's memory budget of %1 bytes is spent").arg(limit_));
    }
}

} // namespace rtmp
