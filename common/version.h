// The release of this build. The number is the build's project version,
// handed to the compiler as TKW_VERSION, so the banners, titles and
// --version lines of the three programs always name the same release.
// TKW_VERSION is a string literal: fixed texts join it at compile time, as in
// " Tackwright v" TKW_VERSION.
#pragma once

#ifndef TKW_VERSION
#error "TKW_VERSION is defined by the build, from the CMake project version"
#endif
