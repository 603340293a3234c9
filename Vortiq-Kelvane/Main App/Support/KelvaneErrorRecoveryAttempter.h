#pragma once
// "Send to Support": a plain-text report about an error, the application,
// the selected preset, the recorder and the machine, handed as a new mail
// to the user's mail program (the user reviews and sends it; nothing is sent
// from here). The menu command that sends information to support composes
// the same report without an error.
//
// The report is made of sections, each framed by lines of 36 "=" and ending
// in an empty line; lines end in CR LF. A section without text is left out.
// The machine's details are gathered off the main thread with a limit of
// five seconds; a source that does not answer in time is left out, and the
// main thread keeps running meanwhile. A report too long for a mail link
// (mail programs cut long links) is saved as a file in the support folder and
// the mail names that file instead of carrying the report.
//
// The support address is a setting ("KelvaneSupportEmailAddress").
//
// Threads: the main thread; the completion of a composition runs there too.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class Preset;
class MachineDetails;

class VORTIQKELVANEAPP_EXPORT KelvaneErrorRecoveryAttempter : public plat::ErrorRecoveryAttempter
{
public:
    static const QString kSupportEmailAddressKey; // "KelvaneSupportEmailAddress"
    static const QString kDefaultSupportEmailAddress;
    static const QString kAlertSubjectTag; // "QLX Alert"
    static const QString kRequestSubjectTag; // "QLX Request"
    static constexpr std::chrono::milliseconds kMachineDetailsLimit {5000};
    // Longer mail links are not handed to the mail program.
    static constexpr int kMaximumMailLinkLength = 16000;

    // What the report says of the recorder.
    struct RecorderState
    {
        bool recording = false;
        bool paused = false;
        double durationSeconds = 0;
        qint32 status = 0;
        QString statusText;
    };
    using RecorderStateSource = std::function<RecorderState()>;
    // The application installs where the recorder's state comes from.
    static void setRecorderStateSource(RecorderStateSource source);
    // The support desk's address: the setting, or the default when the
    // setting is empty or not a plain address.
    static QString supportEmailAddress();

    struct MachineSource
    {
        QString name;
        std::function<QString()> read;
    };

    explicit KelvaneErrorRecoveryAttempter(quint64 supportOptionIndex);
    static std::shared_ptr<KelvaneErrorRecoveryAttempter> attempterWithSupportOptionIndex(quint64 index);

    quint64 supportOptionIndex() const { return m_supportOptionIndex; }

    // Logs the attempt; the support option composes the report for the error
    // (subject tag "QLX Alert") and opens it. Always false: the presentation
    // just ends.
    bool attemptRecoveryFromError(const plat::ErrorPtr &error, quint64 optionIndex) override;
    // The report without an error (subject tag "QLX Request").
    static void sendInformationToSupport();

    // Gathers the machine's details, builds the report and opens the mail;
    // `opened` (may be empty) is told the mail link handed on, on the main
    // thread.
    void compose(const plat::ErrorPtr &error, const QString &subjectTag, std::function<void(const QUrl &)> opened = {});

    // The parts, for a report built now with the given machine details.
    QUrl supportEmailURLForError(const plat::ErrorPtr &error, const QString &subjectTag,
                                 const QString &machineDetails) const;
    QString emailBodyForError(const plat::ErrorPtr &error, const QString &machineDetails) const;
    static void appendSectionToString(QString &text, const QString &sectionName, const QString &sectionText);
    QString applicationInfo() const;
    QString summaryInfo() const;
    QString presetInfo() const;
    static QString localeInfo();
    static QString fullTraceDetails(const plat::ErrorPtr &error);

    // The machine sources (tests replace them; default MachineDetails').
    void setMachineSources(std::vector<MachineSource> sources) { m_machineSources = std::move(sources); }
    void setMachineDetailsLimit(std::chrono::milliseconds limit) { m_limit = limit; }
    // Where an over-long report is saved (default: "<support folder>/Support Reports").
    void setReportFolder(const QString &folder) { m_reportFolder = folder; }

private:
    QUrl mailLink(const QString &subjectTag, const QString &body) const;
    std::shared_ptr<Preset> selectedPreset() const;

    quint64 m_supportOptionIndex;
    std::vector<MachineSource> m_machineSources;
    std::chrono::milliseconds m_limit = kMachineDetailsLimit;
    QString m_reportFolder;
};
