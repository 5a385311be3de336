#pragma once

#include <QLabel>

// A one-line status text. To assistive technology it is a status bar whose name is the text it
// shows, so that a screen reader reads what the line says, and each change of the text is told
// as a change of that name (QLabel tells it for a label without an accessible name of its own,
// and none must be given). What the line is, a fixed word, goes in its accessible description.
class TStatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TStatusLabel(QWidget* parent = nullptr);
};
