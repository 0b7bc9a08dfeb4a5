#pragma once
// The older form of the news dialog: a title band, a picture, the news text, a "Read more..." button
// that opens the item's page, a close button and the follow box. Its file "news/news.dat" carries
// the text between marker lines and may enlarge the window. Nothing starts it; the scheduler keeps
// one for the whole run.

#include <QDialog>
#include <QStringList>

#include <memory>

class AlterColorButton;
class DrawWidget;
class QCheckBox;
class QLabel;
class QNetworkReply;
class QPushButton;
class SafeNetworkManager;

class NewsDialogClassic : public QDialog {
    Q_OBJECT
public:
    explicit NewsDialogClassic(QWidget *parent = nullptr);
    ~NewsDialogClassic() override;

    // Requests the picture, then the news file. Only the first call counts.
    void start();
    // Fills and shows the item when it is active, new, titled and not meant for another program.
    void fillNews(const QStringList &lines);

private slots:
    void finishedPng(QNetworkReply *replay);
    void finishedDat(QNetworkReply *replay);
    void on_followCheckBox_clicked(bool checked);
    void on_infoButton_clicked();
    void on_closeButton_clicked();

private:
    void buildForm();

    QWidget *newsTitleBg = nullptr;
    QLabel *newsTitleLabel = nullptr;
    DrawWidget *imageWidget = nullptr;
    QLabel *textLabel = nullptr;
    QCheckBox *followCheckBox = nullptr;
    AlterColorButton *infoButton = nullptr;
    QPushButton *closeButton = nullptr;

    std::unique_ptr<SafeNetworkManager> m_manager;
    QMetaObject::Connection m_pngConnection;
    QMetaObject::Connection m_datConnection;
    std::unique_ptr<QImage> m_picture;
    bool m_started = false;
};
