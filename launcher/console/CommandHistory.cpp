#include "console/CommandHistory.h"

void CommandHistory::add(const QString& command)
{
    if (!command.isEmpty() && (entries_.isEmpty() || entries_.last() != command))
        entries_.append(command);
    pos_ = -1;
    draft_.clear();
}

bool CommandHistory::older(const QString& current, QString& out)
{
    if (entries_.isEmpty() || pos_ == 0)
        return false;
    if (pos_ < 0) {
        draft_ = current;
        pos_ = entries_.size();
    }
    out = entries_.at(--pos_);
    return true;
}

bool CommandHistory::newer(QString& out)
{
    if (pos_ < 0)
        return false;
    if (++pos_ >= entries_.size()) {
        pos_ = -1;
        out = draft_;
        draft_.clear();
        return true;
    }
    out = entries_.at(pos_);
    return true;
}
