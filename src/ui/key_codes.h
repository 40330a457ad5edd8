#pragma once

#include <string_view>

namespace vextral::keys {

// The key codes of the keys the program acts on or that the keyboard layers
// report. An extended key is character 0 followed by its PC scan code; the
// separate cursor and page keys of an enhanced keyboard give the same codes
// as the keypad ones.
inline constexpr std::string_view kF1{"\0\x3B", 2};
inline constexpr std::string_view kF2{"\0\x3C", 2};
inline constexpr std::string_view kF3{"\0\x3D", 2};
inline constexpr std::string_view kF4{"\0\x3E", 2};
inline constexpr std::string_view kF5{"\0\x3F", 2};
inline constexpr std::string_view kF6{"\0\x40", 2};
inline constexpr std::string_view kF7{"\0\x41", 2};
inline constexpr std::string_view kF8{"\0\x42", 2};
inline constexpr std::string_view kF9{"\0\x43", 2};
inline constexpr std::string_view kF10{"\0\x44", 2};
inline constexpr std::string_view kF11{"\0\x85", 2};
inline constexpr std::string_view kF12{"\0\x86", 2};

inline constexpr std::string_view kHome{"\0\x47", 2};
inline constexpr std::string_view kUp{"\0\x48", 2};
inline constexpr std::string_view kPgUp{"\0\x49", 2};
inline constexpr std::string_view kLeft{"\0\x4B", 2};
inline constexpr std::string_view kRight{"\0\x4D", 2};
inline constexpr std::string_view kEnd{"\0\x4F", 2};
inline constexpr std::string_view kDown{"\0\x50", 2};
inline constexpr std::string_view kPgDn{"\0\x51", 2};
inline constexpr std::string_view kIns{"\0\x52", 2};
inline constexpr std::string_view kDel{"\0\x53", 2};

inline constexpr std::string_view kCtrlLeft{"\0\x73", 2};
inline constexpr std::string_view kCtrlRight{"\0\x74", 2};
inline constexpr std::string_view kCtrlEnd{"\0\x75", 2};
inline constexpr std::string_view kCtrlPgDn{"\0\x76", 2};
inline constexpr std::string_view kCtrlHome{"\0\x77", 2};
inline constexpr std::string_view kCtrlBreak{"\0\0", 2};

inline constexpr std::string_view kEnter{"\r", 1};
inline constexpr std::string_view kBackspace{"\b", 1};
inline constexpr std::string_view kEsc{"\x1B", 1};
inline constexpr std::string_view kSpace{" ", 1};
inline constexpr std::string_view kCtrlC{"\x03", 1};

}  // namespace vextral::keys
