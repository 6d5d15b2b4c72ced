#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Set as the desktop's URL handler (QDesktopServices::setUrlHandler(scheme, &recorder, "open")),
// it keeps what the program asked to open, and nothing is really opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;

public slots:
    void open(const QUrl &Url) { Opened.append(Url); }
};
