#pragma once
// The tutorial tip shown beside the first tools.
//
// STAND-IN, to be completed with the tutorial tip: a plain widget with the flag of its
// open-folder form.

#include <QWidget>

class TutorialWidget : public QWidget {
    Q_OBJECT
public:
    explicit TutorialWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // The open-folder form: the text, and the folder of the path the button opens.
    void showFolderTip(const QString &text, const QString &path)
    {
        folderTip = true;
        tipText = text;
        tipPath = path;
        show();
    }
    // A tip with a link to a page.
    void showTip(const QString &text, const QString &link)
    {
        folderTip = false;
        tipText = text;
        tipPath = link;
        show();
    }

    // True while the tip shows its open-folder form.
    bool folderTip = false;
    QString tipText;
    QString tipPath;
};
