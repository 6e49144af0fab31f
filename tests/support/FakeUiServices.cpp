#include "support/FakeUiServices.h"

#include <QCoreApplication>

void FakeUiServices::shown() {
    if (whileShown) {
        // A copy, not a reference: a nested call pushes onto `calls`, which can reallocate the
        // vector under a reference to back().
        const Call call = calls.back(); // the action may show more
        whileShown(call);
    }
}

int FakeUiServices::MsgBox(const QString& prompt, int buttonsAndIcon, const QString& title) {
    calls.push_back(Call{QStringLiteral("MsgBox"), prompt, title, buttonsAndIcon, {}, {}});
    shown();
    if (!msgBoxAnswers.empty()) {
        const int answer = msgBoxAnswers.front();
        msgBoxAnswers.pop_front();
        return answer;
    }
    return defaultAnswer(buttonsAndIcon);
}

QString FakeUiServices::InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                                 bool* cancelled) {
    calls.push_back(Call{QStringLiteral("InputBox"), prompt, title, 0, defaultText, {}});
    shown();
    std::optional<QString> answer;
    if (!inputBoxAnswers.empty()) {
        answer = inputBoxAnswers.front();
        inputBoxAnswers.pop_front();
    }
    // Only an empty queue or a queued nullopt counts as Cancel; a queued empty string is a real,
    // empty answer.
    if (cancelled)
        *cancelled = !answer.has_value();
    return answer.value_or(QString());
}

QString FakeUiServices::FileDialog(const FileDialogRequest& request, int* chosenFilterIndex) {
    calls.push_back(
        Call{QStringLiteral("FileDialog"), request.title, request.title, request.save ? 1 : 0, {}, request});
    shown();
    QString answer;
    if (!fileDialogAnswers.empty()) {
        answer = fileDialogAnswers.front();
        fileDialogAnswers.pop_front();
    }
    int filterIndex = request.filterIndex;
    if (!fileDialogFilterIndexes.empty()) {
        filterIndex = fileDialogFilterIndexes.front();
        fileDialogFilterIndexes.pop_front();
    }
    // On Cancel (an empty answer) the caller's filter index is left untouched, though a queued
    // filter index is still used up.
    if (chosenFilterIndex && !answer.isEmpty())
        *chosenFilterIndex = filterIndex;
    // An answer is the name typed; a save dialog gives it the chosen filter's ending as the real one does.
    return request.save ? request.savedPath(answer, filterIndex) : answer;
}

QString FakeUiServices::BrowseForFolder(const QString& title, const QString& startFolder) {
    calls.push_back(Call{QStringLiteral("BrowseForFolder"), title, title, 0, startFolder, {}});
    shown();
    if (folderAnswers.empty())
        return QString();
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

// No shown() here, so `whileShown` never runs for OpenUrl.
bool FakeUiServices::OpenUrl(const QString& urlOrPath, OpenOrigin origin) {
    calls.push_back(Call{
        QStringLiteral("OpenUrl"), urlOrPath, QString(), origin == OpenOrigin::ChosenByUser ? 1 : 0, {}, {}});
    if (openUrlAnswers.empty())
        return true;
    const bool answer = openUrlAnswers.front();
    openUrlAnswers.pop_front();
    return answer;
}

void FakeUiServices::SetBusy(bool state) {
    calls.push_back(Call{QStringLiteral("SetBusy"), QString(), QString(), state ? 1 : 0, {}, {}});
    busy = state;
}

void FakeUiServices::Yield() {
    // Yield is only counted, not recorded in `calls`, unlike Wait.
    ++yields;
    QCoreApplication::processEvents();
    if (whileLooping)
        whileLooping(QStringLiteral("Yield"));
}

void FakeUiServices::Wait(int milliseconds) {
    calls.push_back(Call{QStringLiteral("Wait"), QString(), QString(), milliseconds, {}, {}});
    QCoreApplication::processEvents();
    if (whileLooping)
        whileLooping(QStringLiteral("Wait"));
}

std::vector<FakeUiServices::Call> FakeUiServices::callsOf(const QString& kind) const {
    std::vector<Call> result;
    for (const Call& call : calls)
        if (call.kind == kind)
            result.push_back(call);
    return result;
}

QStringList FakeUiServices::messages() const {
    QStringList result;
    for (const Call& call : calls)
        if (call.kind == QLatin1String("MsgBox"))
            result.append(call.text);
    return result;
}

// Leaves the answer queues, the hooks and `busy` as they are.
void FakeUiServices::clear() {
    calls.clear();
    yields = 0;
}

// `fake` is declared before `m_previous`, so it is built before its address is handed to setUi.
ScopedFakeUi::ScopedFakeUi() : m_previous(setUi(&fake)) {}

ScopedFakeUi::~ScopedFakeUi() {
    setUi(m_previous);
}
