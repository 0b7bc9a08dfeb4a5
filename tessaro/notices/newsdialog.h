#pragma once
// The news dialog: one news item of the maker, a picture from the maker's site with invisible link
// buttons over it, a close button and the box that stops following news. The news file
// "news2/news2.dat" decides whether the item is active and new, its buttons and an A/B variant;
// the dialog shows itself only when there is something to show.

#include <QDialog>
#include <QStringList>

#include <memory>

class DrawWidget;
class QCheckBox;
class QNetworkReply;
class QPushButton;
class SafeNetworkManager;

class NewsDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewsDialog(QWidget *parent = nullptr);
    ~NewsDialog() override;

    // Requests the news file; the rest happens as the replies arrive. Only the first call counts.
    void start();

    bool variantB() const { return m_variantB; }
    QString testName() const { return m_testName; }
    int buttonCount() const { return m_buttonCount; }

public slots:
    // Opens the button's address with the campaign query and closes the dialog.
    void openLink(const QString &url);

private slots:
    void finishedDat(QNetworkReply *replay);
    void finishedPng(QNetworkReply *replay);
    void on_closeButton_clicked();
    void on_followCheckBox_clicked(bool checked);

private:
    void buildForm();
    void setPicture(const QImage &image);
    void centreOnScreen();
    void fillNews(const QStringList &lines);

    DrawWidget *imageWidget = nullptr;
    QCheckBox *followCheckBox = nullptr;
    QPushButton *closeButton = nullptr;

    std::unique_ptr<SafeNetworkManager> m_manager;
    QMetaObject::Connection m_datConnection;
    QMetaObject::Connection m_pngConnection;
    std::unique_ptr<QImage> m_picture;
    bool m_started = false;
    bool m_variantB = false;
    QString m_testName;
    int m_buttonCount = 0;
    QStringList m_lines;
};
