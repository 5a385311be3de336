#pragma once

#include "assets/PaintedCaption.h"

// Every caption that a dialog's background picture paints beside a control: tools/draw_pictures
// paints them, and the dialogs name their controls by them.
namespace PaintedCaptions {

// The settings dialog (bg_config.png).
inline constexpr TPaintedCaption CarrierType{47, 32, u"キャリア："};
inline constexpr TPaintedCaption ConvertQuality{47, 94, u"音質設定："};
inline constexpr TPaintedCaption SaveDir{47, 162, u"保存先："};
inline constexpr TPaintedCaption OpenDir{124, 189, u"変換後に保存先を開く"};
inline constexpr TPaintedCaption Existing{47, 285, u"同じ名前のファイルがあるとき："};

// The chapter selection dialog (bg_selectdvd.png).
inline constexpr TPaintedCaption DriveList{20, 19, u"ドライブ"};
inline constexpr TPaintedCaption Chapter{20, 75, u"チャプター"};

}  // namespace PaintedCaptions
