#pragma once
// Helpers of the shell, network and log tests: environment variables set
// for one test, the desktop's URL handler replaced by a recorder, and the
// dialog layer replaced by a recorder.

#include "base/dzDialogHook.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace kl::test {

// Sets (or, with an empty value, removes) environment variables and restores
// them when it goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const char* Name, const QByteArray& Value);

private:
    struct Saved { QByteArray Name; bool Had; QByteArray Value; };
    std::vector<Saved> FSaved;
};

// Takes the place of the desktop for the given URL schemes while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& Schemes = {"http", "https", "mailto", "tel", "file"});
    ~UrlRecorder() override;
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url);

private:
    QStringList FSchemes;
};

// Answers every message of the dialog layer with Answer and keeps the requests.
class ShellDialogRecorder {
public:
    explicit ShellDialogRecorder(int Answer = 1);
    ~ShellDialogRecorder();
    std::vector<TTaskDialogRequest> Requests;
};

} // namespace kl::test
