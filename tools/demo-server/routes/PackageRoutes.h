#pragma once

#include "DemoSampleLibrary.h"

// The ids on the package route that serve hostile or damaged packages of
// product 101 instead of a product's own package: "/packages/9901.zip" and on.
// A catalogue entry whose "downloadPath" names one of them (see
// DemoCatalogue::setEntryValue) downloads that package.
namespace DemoPackages {

inline constexpr int kHostileProductId = 101;

struct ReservedPackage
{
    int id;
    DemoSampleLibrary::Hostile kind;
};

inline constexpr ReservedPackage kReservedPackages[] = {
    {9901, DemoSampleLibrary::Hostile::Truncated},       {9902, DemoSampleLibrary::Hostile::CrcMismatch},
    {9903, DemoSampleLibrary::Hostile::NoTopFolder},     {9904, DemoSampleLibrary::Hostile::OtherProduct},
    {9905, DemoSampleLibrary::Hostile::ParentTraversal}, {9906, DemoSampleLibrary::Hostile::AbsoluteName},
    {9907, DemoSampleLibrary::Hostile::Backslash},       {9908, DemoSampleLibrary::Hostile::Symlink},
    {9909, DemoSampleLibrary::Hostile::TooManyEntries},  {9910, DemoSampleLibrary::Hostile::InflatesPastSize},
};

// The reserved id of the package with that fault.
constexpr int reservedId(DemoSampleLibrary::Hostile kind)
{
    for (const ReservedPackage &reserved : kReservedPackages) {
        if (reserved.kind == kind)
            return reserved.id;
    }
    return 0;
}

} // namespace DemoPackages
