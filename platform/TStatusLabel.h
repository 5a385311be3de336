#pragma once

#include <QLabel>

// A one-line status text. To assistive technology it is a status bar named by its accessible
// name, and the text it shows is the description, so that naming the line does not hide what
// it says.
class TStatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TStatusLabel(QWidget* parent = nullptr);
};
