// Path joining as the application folders and the thumbnail store use it.
#pragma once

#include <string>
#include <string_view>

namespace TarnPath {

inline constexpr wchar_t Separator = L'/';

// strFirst and strSecond with exactly one separator between them: none is
// added when one side has it, one is dropped when both have it. An empty side
// gives the other side unchanged.
std::wstring Join(std::wstring_view strFirst, std::wstring_view strSecond);

}  // namespace TarnPath
