#pragma once

#include "core/bookshelf/ProductRecord.h"

// A product's download and unpacking state is a set of flag texts in its
// record, not an enumeration:
//
//   state                          isProductDownloading isProductDownloaded isProductExtracted isArchived
//   not downloaded                 "false"              "false"             any                any
//   downloading                    "true"               "false"             unchanged          unchanged
//   downloaded, unpacking pending  "true"               "true"              not "true"         unchanged
//   ready                          "true"               "true"              "true"             "false"
//
// A finished download keeps isProductDownloading "true". The product tap
// compares the first two exactly and the last two without regard to case; a
// missing key reads as "(null)" and matches nothing. Elsewhere the two
// middle flags are read as truths (ValueText::truth).
namespace ProductState {

// What a click on the product does.
enum class TapAction {
    None,   // a state outside the table, or no record
    Start,  // not downloaded
    Open,   // ready
    Cancel, // downloading
};

TapAction tapAction(const ProductRecord &record);
// A single-file package: the record has a "folder" key with a non-empty
// value ("true" or "false"); downloaded into its own folder, never unpacked.
bool isSingleFilePackage(const ProductRecord &record);
// isProductDownloaded reads true and isProductExtracted is not "true" (any case).
bool isDownloadedButNotUnpacked(const ProductRecord &record);

// The transitions that change flags here.
// Cancelled, any cancel type: back to not downloaded.
void markCancelled(ProductRecord &record);
// A finished download: downloaded (and, for a single-file package, ready).
void markDownloaded(ProductRecord &record);
// Archived or reset: not downloaded, progress "-1", size "null", the
// selections off and, outside single-file packages, the versions emptied.
void markArchived(ProductRecord &record);

} // namespace ProductState
