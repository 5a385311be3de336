#pragma once

#include <QLabel>
#include <QString>

// A label that shows a PNG picture read from a resource path when the label is first shown,
// so that a window pays for its background only when it comes on screen.
class TPictureLabel : public QLabel {
    Q_OBJECT
  public:
    TPictureLabel(const QString& picturePath, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString PicturePath;  // empty once the picture is in
};
