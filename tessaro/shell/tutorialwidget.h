#pragma once
// The tip: a frameless panel near the main window's top right with one line of advice and a
// "Show video" button, or, after a save, a message with an "Open folder" button. A tip text shows
// at most twice; closing it or watching its video ends it for good (count 2 under the text's MD5
// in the settings group "Tutorial").

#include <QFrame>

namespace Ui {
class TutorialWidget;
}

class TutorialWidget : public QFrame {
    Q_OBJECT
public:
    explicit TutorialWidget(QWidget *parent = nullptr);
    ~TutorialWidget() override;

    // The video form, subject to the show count; nothing while the guided tour shows.
    void showTip(const QString &text, const QString &link);
    // The open-folder form, always; hides again after 6000 ms.
    void showFolderTip(const QString &text, const QString &path);

    QString text() const;
    // The top-left corner the tip takes in its parent.
    QPoint placement() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // True while the tip shows its open-folder form (the main window hides that form on a click
    // elsewhere).
    bool folderTip = false;

public slots:
    void openUrl();

private slots:
    void on_openFolderButton_clicked();

private:
    void endTip();
    void place();

    Ui::TutorialWidget *ui;
    QString videoLink;
    QString folderPath;
};
