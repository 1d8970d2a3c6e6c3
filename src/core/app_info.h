#pragma once
// The release this build is: shown in the about box and written into projects, exports and
// the start-up ready marker. The values come from the build (one place for both).

namespace tavoline {

inline constexpr char APP_VERSION[] = TAVOLINE_APP_VERSION;
inline constexpr char APP_BUILD[] = TAVOLINE_APP_BUILD;

}  // namespace tavoline
