#pragma once
// Font styles as the drawing and tree code stores them.

namespace kl {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// TFontStyle values or-ed.
using TFontStyles = unsigned;

} // namespace kl
