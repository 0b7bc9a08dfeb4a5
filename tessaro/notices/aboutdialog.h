#pragma once
// The about box: product name, version, the maker, what the editor does, and links to the site
// and the support page. Opened only through NoticeScheduler::showAbout.

#include <QDialog>
#include <QImage>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    // The product site's home page (translatable, so each translation may point elsewhere).
    static QString siteUrl();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_closeButtonAbout_clicked();

private:
    Ui::AboutDialog *ui;
    QImage banner;
};
