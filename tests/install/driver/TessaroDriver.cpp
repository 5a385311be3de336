// tessarodriver: a Qt generic plugin that works the installed, unmodified tessaro as a user
// would, for the install tests. Qt loads it by its own standard means (QT_QPA_GENERIC_PLUGINS=
// tessarodriver or -plugin tessarodriver, from a generic/ folder on QT_PLUGIN_PATH), so the
// program carries no test hook of its own.
//
// TESSARO_DRIVER_SCRIPT names a UTF-8 script, one step a line, run in order ('#' and blank
// lines are skipped; the argument is the rest of the line, blanks included; paths in the
// system's own form):
//   timeout <seconds>  end the process with exit code 3 if it still runs then (default 120)
//   wait-main          wait until the window FormMain is visible
//   drop <path>        drag the file onto the list ListViewConvertFile and drop it there
//   click <name>       left button pressed and released on the centre of the widget <name>
//   wait-idle          wait until PngBtnConvertMovie is enabled and LblSituation is empty
//   wait-file <path>   wait until <path> exists
//   log-list           log the list's rows, "row <file name>\t<status>" each
//   close              close FormMain
//   hands-off          the last step: from here on the driver leaves the program to others (an
//                      assistive technology, say) and answers no more boxes
// Whatever step is in hand, a modal box is logged as "box <title>\t<text>" (line ends as \n)
// and answered with its default button. TESSARO_DRIVER_LOG names the log: one UTF-8 line per
// event, "done" when the script has run through, "end" when Qt lets the plugin go at exit.
// A broken script or a missing widget ends the process with exit code 2.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int TickMs = 50;
constexpr int DefaultTimeoutSeconds = 120;
constexpr int ExitScriptError = 2;
constexpr int ExitTimeout = 3;

// The visible widget of that name in any window: the hidden dialogs reuse some names.
QWidget* FindVisibleWidget(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (window->objectName() == name) return window;
        for (QWidget* child : window->findChildren<QWidget*>(name))
            if (child->isVisible()) return child;
    }
    return nullptr;
}

QDialog* OpenModalDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->isModal()) return dialog;
    }
    return nullptr;
}

// Queued, so that a modal box the click opens runs its loop outside the driver's tick: a
// timer is not fired again while its own handler is still running.
void Click(QWidget* widget) {
    QMetaObject::invokeMethod(
        widget,
        [widget] {
            const QPointF centre = QRectF(widget->rect()).center();
            const QPointF global = widget->mapToGlobal(centre);
            QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &release);
        },
        Qt::QueuedConnection);
}

class TDriver : public QObject {
  public:
    TDriver() {
        Log.setFileName(qEnvironmentVariable("TESSARO_DRIVER_LOG"));
        if (Log.fileName().isEmpty() || !Log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fputs("tessarodriver: TESSARO_DRIVER_LOG cannot be written\n", stderr);
            std::_Exit(ExitScriptError);
        }
        const QString scriptPath = qEnvironmentVariable("TESSARO_DRIVER_SCRIPT");
        QFile script(scriptPath);
        if (scriptPath.isEmpty() || !script.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("cannot read script ") + scriptPath);
        int timeoutSeconds = DefaultTimeoutSeconds;
        QString text = QString::fromUtf8(script.readAll());
        // A script saved by a Windows editor may begin with a byte-order mark.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            if (!line.startsWith(QStringLiteral("timeout "))) {
                Steps << line;
                continue;
            }
            bool number = false;
            timeoutSeconds = line.mid(8).toInt(&number);
            if (!number || timeoutSeconds <= 0) Fail(QStringLiteral("bad ") + line);
        }
        Write(QStringLiteral("start ") + scriptPath);
        // A plain exit, not QCoreApplication::exit(): a hung program may sit in a nested loop
        // (a modal box) that exit() would end only to let the code after it carry on.
        QTimer::singleShot(timeoutSeconds * 1000, this, [this] {
            Write(QStringLiteral("timeout ") + (Next < Steps.size() ? Steps[Next] : QString()));
            std::_Exit(ExitTimeout);
        });
        connect(&Ticker, &QTimer::timeout, this, &TDriver::Tick);
        Ticker.start(TickMs);
    }
    ~TDriver() override { Write(QStringLiteral("end")); }

  private:
    void Write(const QString& line) {
        Log.write(line.toUtf8() + '\n');
        Log.flush();
    }

    [[noreturn]] void Fail(const QString& why) {
        Write(QStringLiteral("error ") + why);
        std::_Exit(ExitScriptError);
    }

    // A box first, since no step can go on under it; then at most one step a tick, so that
    // what a step queued (the window takes a drop in after the drag has ended) has run
    // before the next step looks.
    void Tick() {
        if (AnswerBox() || Next >= Steps.size()) return;
        if (RunStep(Steps[Next]) && ++Next == Steps.size()) Write(QStringLiteral("done"));
    }

    bool AnswerBox() {
        QDialog* dialog = OpenModalDialog();
        if (!dialog) return false;
        // Already answered, the click is on its way.
        if (dialog == Answered) return true;
        Answered = dialog;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QString text = box ? box->text() : QString();
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        Write(QStringLiteral("box ") + dialog->windowTitle() + QLatin1Char('\t') + text);
        QAbstractButton* button = nullptr;
        if (box) button = box->defaultButton();
        if (box && !button && !box->buttons().isEmpty()) button = box->buttons().constFirst();
        if (button)
            Click(button);
        else
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return true;
    }

    QWidget* Required(const QString& name) {
        QWidget* widget = FindVisibleWidget(name);
        if (!widget) Fail(QStringLiteral("no visible widget ") + name);
        return widget;
    }

    // True when the step is complete.
    bool RunStep(const QString& step) {
        const qsizetype blank = step.indexOf(QLatin1Char(' '));
        const QString verb = blank < 0 ? step : step.left(blank);
        const QString argument = blank < 0 ? QString() : step.mid(blank + 1);
        if (verb == QStringLiteral("wait-main")) {
            if (!FindVisibleWidget(QStringLiteral("FormMain"))) return false;
            Write(QStringLiteral("main"));
        } else if (verb == QStringLiteral("drop")) {
            Drop(Required(QStringLiteral("ListViewConvertFile")), argument);
        } else if (verb == QStringLiteral("click")) {
            QWidget* widget = Required(argument);
            Write(QStringLiteral("click ") + argument +
                  (widget->isEnabled() ? QString() : QStringLiteral(" disabled")));
            Click(widget);
        } else if (verb == QStringLiteral("wait-idle")) {
            const QWidget* convert = Required(QStringLiteral("PngBtnConvertMovie"));
            const auto* situation = qobject_cast<QLabel*>(Required(QStringLiteral("LblSituation")));
            if (!convert->isEnabled() || !situation || !situation->text().isEmpty()) return false;
            Write(QStringLiteral("idle"));
        } else if (verb == QStringLiteral("wait-file")) {
            if (!QFileInfo::exists(argument)) return false;
            Write(QStringLiteral("file ") + argument);
        } else if (verb == QStringLiteral("log-list")) {
            auto* view =
                qobject_cast<QAbstractItemView*>(Required(QStringLiteral("ListViewConvertFile")));
            const QAbstractItemModel* model = view ? view->model() : nullptr;
            if (!model) Fail(QStringLiteral("ListViewConvertFile has no model"));
            Write(QStringLiteral("rows %1").arg(model->rowCount()));
            for (int row = 0; row < model->rowCount(); ++row)
                Write(QStringLiteral("row ") + model->index(row, 0).data().toString() +
                      QLatin1Char('\t') + model->index(row, 1).data().toString());
        } else if (verb == QStringLiteral("hands-off")) {
            Write(QStringLiteral("hands-off"));
            // The watchdog stays: a program left hanging still ends.
            Ticker.stop();
        } else if (verb == QStringLiteral("close")) {
            Write(QStringLiteral("close"));
            // Queued: a refusal box opened from the close must not run inside the tick.
            QMetaObject::invokeMethod(Required(QStringLiteral("FormMain")), &QWidget::close,
                                      Qt::QueuedConnection);
        } else {
            Fail(QStringLiteral("unknown step ") + step);
        }
        return true;
    }

    // The drag as Qt delivers it to the widget under the pointer: only to a widget that takes
    // drops, enter then move, and the drop only when they were accepted. The viewport is where
    // the list's rows are, so where a user lets go.
    void Drop(QWidget* view, const QString& path) {
        QWidget* target = static_cast<QAbstractItemView*>(view)->viewport();
        Write(QStringLiteral("drop ") + path);
        QMetaObject::invokeMethod(
            target,
            [this, target, path] {
                QMimeData data;
                // A Windows path may come with backslashes; a URL wants slashes.
                data.setUrls({QUrl::fromLocalFile(QDir::fromNativeSeparators(path))});
                const QPoint centre = target->rect().center();
                const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
                bool accepted = target->acceptDrops();
                Qt::DropAction action = Qt::CopyAction;
                if (accepted) {
                    QDragEnterEvent enter(centre, actions, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(target, &enter);
                    accepted = enter.isAccepted();
                    action = enter.dropAction();
                }
                if (accepted) {
                    QDragMoveEvent move(centre, actions, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(target, &move);
                    accepted = move.isAccepted();
                    action = move.dropAction();
                }
                if (accepted) {
                    QDropEvent drop(QPointF(centre), actions, &data, Qt::NoButton, Qt::NoModifier);
                    drop.setDropAction(action);
                    QApplication::sendEvent(target, &drop);
                    accepted = drop.isAccepted();
                }
                Write(accepted ? QStringLiteral("dropped") : QStringLiteral("drop refused"));
            },
            Qt::QueuedConnection);
    }

    QFile Log;
    QStringList Steps;
    qsizetype Next = 0;
    QTimer Ticker;
    QPointer<QDialog> Answered;
};

}  // namespace

class TDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "tessarodriver.json")
  public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QStringLiteral("tessarodriver"), Qt::CaseInsensitive) != 0) return nullptr;
        return new TDriver;
    }
};

#include "TessaroDriver.moc"
