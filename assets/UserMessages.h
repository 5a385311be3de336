#pragma once

#include <QString>

// Every text the program shows the user in a box or a caption, in one place: the code shows
// them from here and the tests compare against the same names.
namespace Msg {

// Captions.
inline const QString ApplicationTitle = QStringLiteral("テッサロ");
inline const QString InfoCaption = QStringLiteral("情報");
inline const QString ConfirmCaption = QStringLiteral("確認");

// Main window: the list and the run.
inline const QString SelectToDelete =
    QStringLiteral("変換リストから除外するファイルを選択してください");
inline const QString ConfirmDelete =
    QStringLiteral("選択したファイルを変換リストから除外しますか？");
inline const QString CannotQuit =
    QStringLiteral("変換中は終了できません。変換を中止してから終了してください。");
inline const QString FinishedRemoved =
    QStringLiteral("変換完了したファイルはリストから削除されます");
inline const QString AddFiles = QStringLiteral("変換するファイルをリストに追加してください");
inline const QString Complete = QStringLiteral("変換が完了しました");
inline const QString ConfirmCancel = QStringLiteral("変換を中止してよろしいですか？");
// %1: the partial output's path.
inline const QString CannotDeletePartial =
    QStringLiteral("途中まで変換したファイルを削除できませんでした。\n%1");
// Why a job failed before its converter started.
inline const QString SourceNameHasNul =
    QStringLiteral("変換元のファイル名に使えない文字 (NUL) が含まれています");
inline const QString OutputNameHasNul =
    QStringLiteral("保存先のファイル名に使えない文字 (NUL) が含まれています");
// A job left out because its output folder already has a file of the output's name (the
// existing-output setting), and the completion of a run that left such jobs out: %1 how many.
inline const QString LeftAlone =
    QStringLiteral("保存先に同じ名前のファイルがあるため変換しませんでした");
inline const QString CompleteLeftAlone =
    Complete + QStringLiteral("\n保存先に同じ名前のファイルがあった %1件は変換しませんでした");
// A converted output that could not take the old file's place; %1 the old file, %2 the system's
// reason. The old file is still there.
inline const QString CannotReplace =
    QStringLiteral("変換したファイルで %1 を置き換えられませんでした (%2)");
// Appended to the command line the converter was started with.
inline const QString DoesNotExist = QStringLiteral(" doesn't exist.");
// The status label while a file's loudness is measured, before its conversion.
inline const QString MeasuringLoudness = QStringLiteral("音量を測定中");

// The desktop notification at a run's end, for a user who is not looking at the window: its
// summary, then its body. %1: the jobs converted, %2: those that failed.
inline const QString NoticeConverted = Complete;
inline const QString NoticeConvertedBody = QStringLiteral("%1件のファイルを変換しました");
inline const QString NoticeWithFailures = QStringLiteral("変換が完了しました（失敗あり）");
inline const QString NoticeWithFailuresBody =
    QStringLiteral("%1件を変換、%2件は変換に失敗しました");
inline const QString NoticeCancelled = QStringLiteral("変換を中止しました");
inline const QString NoticeCancelledBody = QStringLiteral("中止までに%1件を変換しました");
inline const QString NoticeCancelledWithFailuresBody =
    QStringLiteral("中止までに%1件を変換、%2件は変換に失敗しました");

// Start-up.
inline const QString AlreadyRunning = QStringLiteral("既に起動しています");
inline const QString UnexpectedError = QStringLiteral("予期しないエラーが発生しました");

// File intake.
inline const QString UnsupportedDrop = QStringLiteral(
    "「MP3、M4A、WAV、AVI、FLV、MPG、MP4、VOB」以外のファイルには対応しておりません");
// %1: the refused files, one a line, as well as their names can be shown.
inline const QString UnreadableNames =
    QStringLiteral("ファイル名の文字コードが読めないため、次のファイルは追加できません\n%1");

// Chapter selection.
inline const QString SelectChapter = QStringLiteral("チャプターを選択してください");
inline const QString InsertDisc = QStringLiteral("ドライブにディスクを挿入してください");

// Settings. %1: the path of config.ini.
inline const QString CannotWrite = QStringLiteral("%1 に書き込めません.");
inline const QString ChooseSaveDir = QStringLiteral("保存先を選択してください");
// The settings dialog's check box for converting several files at once.
inline const QString ParallelCaption = QStringLiteral("複数のファイルを同時に変換する");
// Its check boxes for the keyboard and for even loudness.
inline const QString KeyboardCaption = QStringLiteral("ボタンをキーボードでも操作する");
inline const QString LoudnessCaption = QStringLiteral("音量をそろえる");
// Its list of what to do when the output folder already holds a file of the output's name, in
// the order of the setting's values: a new name, no conversion, a replacement.
inline const QString ExistingNewName = QStringLiteral("別の名前で保存する");
inline const QString ExistingSkip = QStringLiteral("変換しない");
inline const QString ExistingReplace = QStringLiteral("置き換える");
// The chosen output folder's name holds a line end or a NUL.
inline const QString SaveDirUnusableName =
    QStringLiteral("改行や NUL を名前に含むフォルダは保存先にできません");
// The chosen output folder's name is longer than config.ini gives back whole.
inline const QString SaveDirTooLong =
    QStringLiteral("名前が長すぎて設定に保存できないフォルダは保存先にできません");

// What assistive technology reads out for controls without a caption of their own (the picture
// buttons and the dialogs' controls are named by their captions, assets/ButtonFaces.h and
// assets/PaintedCaptions.h): the list's name, and what the status line is (its description;
// its name is the text it shows).
inline const QString ConvertListName = QStringLiteral("変換リスト");
inline const QString SituationName = QStringLiteral("変換状況");
// Told to a screen reader without being asked, as the run goes: its start (%1: how many jobs),
// each job's end (%1: the file name, %2: jobs ended, %3: jobs of the run) and a cancel's end; and
// the name of the run's share, a percentage a screen reader reads out now and then.
inline const QString RunStarted = QStringLiteral("%1件の変換を開始しました");
inline const QString JobConverted = QStringLiteral("%1 変換完了 (%2/%3)");
inline const QString JobFailed = QStringLiteral("%1 変換失敗 (%2/%3)");
inline const QString JobLeftAlone = QStringLiteral("%1 変換せず (%2/%3)");
inline const QString RunCancelled = QStringLiteral("変換を中止しました");
inline const QString RunShareName = QStringLiteral("変換の進み具合");
// A converting row's status with its file's share: %1 the status (変換中), %2 the percentage.
inline const QString StatusWithShare = QStringLiteral("%1 %2%");

}  // namespace Msg
