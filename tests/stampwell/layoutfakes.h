/*
 * Implements PrintTarget and LayoutProgress in memory, so layout code can run without a device or
 * a window. The printer logs each job call as text and keeps the page images; the progress object
 * counts copies and can raise a stop at a chosen position. The public fields serve both as
 * settings made beforehand and as results to read afterwards.
 */
#pragma once
// Stand-ins for the printer and the progress window in layout tests.

#include "pagelayout.h"
#include "printtarget.h"

#include <QStringList>
#include <functional>

class RecordingPrinter : public PrintTarget
{
public:
    PrinterMargins device;
    // When false, measure fails and leaves the caller's margins untouched.
    bool measurable = true;
    bool failBegin = false;
    int currentOrientation = 1;
    int orientationAtBegin = -1;
    bool running = false;
    QStringList events;
    QVector<QImage> pages;

    QString printerName = QStringLiteral("Recording");
    QString name() const override { return printerName; }
    bool measure(PrinterMargins *m) override
    {
        if (!measurable)
            return false;
        *m = device;
        return true;
    }
    void setOrientation(int o) override { currentOrientation = o; }
    int orientation() const override { return currentOrientation; }
    bool beginJob(const QString &) override
    {
        events << QStringLiteral("begin");
        orientationAtBegin = currentOrientation;
        // A refused job still leaves "begin" in events, but isJobRunning stays false.
        running = !failBegin;
        return !failBegin;
    }
    bool printPage(const QImage &page, int dpi) override
    {
        // A 600x400 page at 300 dpi is logged as "page 600x400@300".
        events << QStringLiteral("page %1x%2@%3").arg(page.width()).arg(page.height()).arg(dpi);
        pages << page;
        return true;
    }
    bool newPage() override
    {
        events << QStringLiteral("newPage");
        return true;
    }
    bool endJob() override
    {
        events << QStringLiteral("end");
        running = false;
        return true;
    }
    void abortJob() override
    {
        events << QStringLiteral("abort");
        running = false;
    }
    bool isJobRunning() const override { return running; }
};

class FakeProgress : public LayoutProgress
{
public:
    int maximum = -1;
    int position = 0;
    bool stop = false;
    int stopAtPosition = -1;                 // Cancel is pressed once this many copies started
    std::function<void(int)> onEvents;       // called with the position before each copy
    QStringList texts;

    void start(int max, const QString &text) override
    {
        maximum = max;
        position = 0;
        stop = false;
        texts << text;
    }
    void advance() override { ++position; }
    void setText(const QString &text) override { texts << text; }
    bool stopped() const override { return stop; }
    void processEvents() override
    {
        // The callback runs first, so a change it makes to stopAtPosition already counts in this
        // same call.
        if (onEvents)
            onEvents(position);
        // With a value of 2, the stop comes at the first call after two advances and then holds
        // until the next start; the default of -1 turns this off.
        if (stopAtPosition >= 0 && position >= stopAtPosition)
            stop = true;
    }
};
