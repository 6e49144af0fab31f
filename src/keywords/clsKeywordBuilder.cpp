/*
 * Sends one request text as a Post over its own one-slot transport and handles the single reply.
 * It checks the code and text, reads the keyword variations with the language file, hands them to
 * the window through RowsReady, and passes the reported units to the register. Cancels and
 * failures become message boxes; Finished follows each reply unless the program is shutting down.
 * The transport lives until CloseHTTPForm or the destructor, and after that Connect fails.
 */
#include "keywords/clsKeywordBuilder.h"

#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/frmHTTP2.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"

namespace {

// Reply texts written to the log are cut to this many characters.
constexpr int kLogExcerpt = 300;

// The register's dealer address, or the maker default when no register object exists.
QString dealerEmail() {
    return g_oRegister ? g_oRegister->DealerEmail() : clsRegister::makerDefaults().salesEmail;
}

} // namespace

clsKeywordBuilder::clsKeywordBuilder(QObject* parent) : QObject(parent) {
    m_frmHTTP = new frmHTTP2(this);
    connect(m_frmHTTP, &frmHTTP2::Completed, this, &clsKeywordBuilder::onCompleted);
}

clsKeywordBuilder::~clsKeywordBuilder() {
    CloseHTTPForm();
}

// Only this object's connections are cut, and the pointer is nulled, so a later Connect throws
// ErrObjectNotSet and ends in its catch.
void clsKeywordBuilder::CloseHTTPForm() {
    if (!m_frmHTTP)
        return;
    m_frmHTTP->disconnect(this);
    m_frmHTTP->deleteLater();
    m_frmHTTP = nullptr;
}

void clsKeywordBuilder::Connect(const QString& postData, const QString& url) {
    try {
        if (!m_frmHTTP)
            throw vb::VbError(vb::ErrObjectNotSet);
        m_frmHTTP->setConnections(1);
        m_frmHTTP->Load();
        m_frmHTTP->setConnectionType(QStringLiteral("KeywordBuilderGoogle"));
        m_frmHTTP->Connect(1, url, QStringLiteral("Post"), postData);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_Connect Error:  ") + vb::describe(e));
        // Finished is emitted even when sending failed, so the window leaves its busy state.
        emit Finished();
    }
}

void clsKeywordBuilder::showFailure(const QString& data) {
    // Logged first: the program may end while the box is open.
    modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_HTTP_Completed_Error: ") + data.left(kLogExcerpt));
    ui().MsgBox(QStringLiteral("Error occured while retrieving the data. Please report to this error to ") +
                    dealerEmail() + QStringLiteral(" for further assistance."),
                UiServices::vbCritical, QStringLiteral("Keyword Research"));
}

void clsKeywordBuilder::onCompleted(int, int Code, const QString& Data) {
    try {
        // A redirect is no answer of the service.
        if (Data.isEmpty() || Code < 200 || Code >= 300) {
            // A cancel is recognized either by the reply text "Cancelled" (case ignored) or by
            // frmHTTP2::CodeCancel; anything else outside 200 to 299 is a failure.
            if (vb::EqualsNoCase(Data, QStringLiteral("Cancelled")) || Code == frmHTTP2::CodeCancel) {
                modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_HTTP_Completed_Cancelled: ") + Data);
                ui().MsgBox(QStringLiteral("Operation cancelled by user."), UiServices::vbInformation,
                            QStringLiteral("Keyword Research"));
            } else {
                showFailure(Data);
            }
        } else if (vb::InStr(m_EngineName, QStringLiteral("Google"), true) > 0) {
            QList<kwtool::Variation> rows;
            const QString languageFile = kwtool::LanguageCodeFile();
            if (programShuttingDown())
                return; // the program ended under its missing-file box
            const kwtool::ReplyKind kind = kwtool::ReadKeywordVariations(Data, languageFile, rows);
            // Emitted before the kind is checked, so the window's list is replaced even for a
            // fault or a page that is no reply.
            emit RowsReady(rows);
            if (kind != kwtool::ReplyKind::Variations) {
                // A fault or a page that is no reply: nothing was used.
                showFailure(Data);
            } else if (const auto units = kwtool::GetUsedUnit(Data)) {
                if (g_oRegister)
                    g_oRegister->SetGoogleAPIQuota(*units);
            }
        }
    } catch (const std::exception& e) {
        // An exception skips the rest of the handling but still reaches Finished below.
        modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_ProcessData error:  ") + vb::describe(e));
    }
    // A failure box may have outlived the builder window that owns this object.
    if (programShuttingDown())
        return;
    emit Finished();
}
