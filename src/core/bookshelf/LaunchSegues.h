#pragma once

// The segues that open a media, web or document product, by the screen on top.
namespace BookshelfLaunchSegues {
inline constexpr char kFromLibrary[] = "LibraryToMiscProductLaunchIdentifier";
inline constexpr char kFromFolder[] = "BrowseProductsToMiscProductLaunchIdentifier";
inline constexpr char kFromProductDetail[] = "ProductDetailToMiscProductLaunchIdentifier";
// The external tool's credentials dialog, over whichever screen is on top.
inline constexpr char kToPSSDialog[] = "LibraryToPSSViewIdentifier";
} // namespace BookshelfLaunchSegues
