#pragma once
// The sticker catalogue: a frameless panel over the main window listing every sticker. A click
// adds the sticker as a new layer and hides the panel; so does a mouse release outside it.

#include <QDialog>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class StickerWidget : public QDialog {
    Q_OBJECT
public:
    explicit StickerWidget(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return previewStickerWidget; }
    QPushButton *closeButton() const { return autoCloseButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A tile was clicked: the text panel adds the sticker as a layer and hides the popup.
    void stickerClicked(QListWidgetItem *item);

public slots:
    void on_previewStickerWidget_itemClicked(QListWidgetItem *item);
    void on_autoCloseButton_clicked();

private:
    QLabel *autoLabel = nullptr;
    QPushButton *autoCloseButton = nullptr;
    QListWidget *previewStickerWidget = nullptr;
};
