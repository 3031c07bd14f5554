/*
 * Holds one process-wide pointer to the installed page; setPage replaces it without deleting the
 * previous page, so ownership stays outside.
 */
#include "core/ui/LearningRecordPage.h"

#include <atomic>

namespace {

std::atomic<LearningRecordPage *> installed{nullptr};

} // namespace

namespace LearningRecordPages {

LearningRecordPage *page()
{
    return installed.load();
}

void setPage(LearningRecordPage *page)
{
    installed.store(page);
}

} // namespace LearningRecordPages
