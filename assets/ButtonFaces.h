#pragma once

#include "assets/ButtonFace.h"

// Every button picture with its caption: tools/draw_pictures paints the caption into the
// pictures, and the windows give it to their buttons as the accessible name. The paths are
// those of tessaro.qrc (":/assets/" + file name).
namespace ButtonFaces {

// The main window.
inline constexpr TButtonFace AddFile{":/assets/btn_addfile", u"ファイル追加", true, 6};
inline constexpr TButtonFace AddDVD{":/assets/btn_adddvd", u"DVDから変換", true, 6};
inline constexpr TButtonFace Config{":/assets/btn_config", u"設定", true, 6};
inline constexpr TButtonFace ListDelete{":/assets/btn_listdelete", u"選択削除", true, 6};
// Its hovered picture is a copy of the normal one.
inline constexpr TButtonFace ConvertCancel{":/assets/btn_convertcancel", u"変換中止", true, 3};
inline constexpr TButtonFace ConvertMovie{":/assets/btn_convertmovie", u"音声変換", true, 10};

// The dialogs; OK and Cancel are the same in both.
inline constexpr TButtonFace SelectDir{":/assets/btn_selectdir", u"選択", false, 5};
inline constexpr TButtonFace RefreshChapterList{":/assets/btn_refresh", u"更新", false, 5};
inline constexpr TButtonFace SelectAll{":/assets/btn_selectall", u"全選択", false, 5};
inline constexpr TButtonFace AnSelectAll{":/assets/btn_unselectall", u"全選択解除", false, 5};
inline constexpr TButtonFace OK{":/assets/btn_ok", u"OK", false, 5};
inline constexpr TButtonFace Cancel{":/assets/btn_cancel", u"キャンセル", false, 5};

}  // namespace ButtonFaces
