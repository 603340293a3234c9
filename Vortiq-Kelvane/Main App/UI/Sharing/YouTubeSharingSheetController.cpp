#include "UI/Sharing/YouTubeSharingSheetController.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"
#include "Utilities/Categories/AttributedStringHyperlink.h"

#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

const QString YouTubeSharingSheetController::kLastUsedVisibilityKey = QStringLiteral("kYouTubeLastUsedVisibility");
const QString YouTubeSharingSheetController::kTermsOfServiceAddress = QStringLiteral("https://www.youtube.com/t/terms");

namespace {

QString detailsText(const char *text) { return QCoreApplication::translate("YouTubeSharingSheet", text); }

QString categoryTitle(const QVariant &category)
{
    return category.toMap().value(QStringLiteral("snippet")).toMap().value(QStringLiteral("title")).toString();
}

QString categoryIdentifier(const QVariant &category) { return category.toMap().value(QStringLiteral("id")).toString(); }

QStringList tokensOf(const QString &text)
{
    QStringList tokens;
    for (const QString &token : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!token.trimmed().isEmpty())
            tokens << token;
    return tokens;
}

} // namespace

YouTubeSharingSheetController::YouTubeSharingSheetController(const QString &accountName, const QString &recordingTitle,
                                                             Handler handler)
    : m_accountName(accountName)
    , m_recordingTitle(recordingTitle)
    , m_recordingDescription(QStringLiteral(""))
    , m_handler(std::move(handler))
{
    const QString stored = plat::UserDefaults::standardUserDefaults().stringForKey(kLastUsedVisibilityKey);
    m_recordingVisibility = QStringLiteral("public");
    for (const QVariant &visibility : visibilities())
        if (visibility.toMap().value(QStringLiteral("value")).toString() == stored)
            m_recordingVisibility = stored;
}

YouTubeSharingSheetController::~YouTubeSharingSheetController() = default;

QString YouTubeSharingSheetController::sceneClassName() const
{
    return QStringLiteral("YouTubeSharingSheetController");
}

QVariantList YouTubeSharingSheetController::visibilities()
{
    return {QVariantMap {{QStringLiteral("value"), QStringLiteral("public")},
                         {QStringLiteral("title"), detailsText("Public")}},
            QVariantMap {{QStringLiteral("value"), QStringLiteral("unlisted")},
                         {QStringLiteral("title"), detailsText("Unlisted")}},
            QVariantMap {{QStringLiteral("value"), QStringLiteral("private")},
                         {QStringLiteral("title"), detailsText("Private")}}};
}

void YouTubeSharingSheetController::loadView()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("YouTubeSharingSheet"));
    m_logo = SharingSheetParts::makeLogo(QStringLiteral("youtube-sharing-logo"), sheet);
    m_heading = SharingSheetParts::makeHeading(detailsText("Upload to YouTube"), sheet);
    m_topSeparator = SharingSheetParts::makeSeparator(sheet);
    m_bottomSeparator = SharingSheetParts::makeSeparator(sheet);
    const auto label = [sheet](const char *text) { return new QLabel(detailsText(text), sheet); };
    m_accountLabel = label("YouTube Account:");
    m_titleLabel = label("Title:");
    m_categoryLabel = label("Category:");
    m_descriptionLabel = label("Description:");
    m_tagsLabel = label("Tags:");
    m_visibilityLabel = label("Visibility:");
    m_accountName_ = new QLabel(m_accountName, sheet);
    m_accountName_->setTextFormat(Qt::PlainText);
    m_changeAccount = new QPushButton(detailsText("Change Account"), sheet);
    m_title = new QLineEdit(m_recordingTitle, sheet);
    m_category = new QComboBox(sheet);
    m_description = new QPlainTextEdit(m_recordingDescription, sheet);
    m_description->setFixedHeight(56);
    m_tags = new QLineEdit(sheet);
    m_tags->setFixedHeight(56);
    m_tagsInstructions = label("Separate tags with commas.");
    m_visibility = new QComboBox(sheet);
    for (const QVariant &visibility : visibilities())
        m_visibility->addItem(visibility.toMap().value(QStringLiteral("title")).toString(),
                              visibility.toMap().value(QStringLiteral("value")));
    // The terms: text, then the link, then the closing point.
    m_terms = new QLabel(sheet);
    m_terms->setWordWrap(true);
    m_terms->setTextFormat(Qt::RichText);
    m_terms->setOpenExternalLinks(true);
    m_terms->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QFont small = m_terms->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_terms->setFont(small);
    m_terms->setText(
        detailsText("By clicking 'Upload,' you certify that you own all rights to the content or that you are "
                    "authorized by the owner to make the content publicly available on YouTube, and that it "
                    "otherwise complies with the YouTube Terms of Service located at ")
            .toHtmlEscaped()
        + AttributedStringHyperlink::hyperlinkFromString(kTermsOfServiceAddress, QUrl(kTermsOfServiceAddress))
        + detailsText(".").toHtmlEscaped());
    m_titleWarning = label("Please enter a title.");
    m_cancel = new QPushButton(detailsText("Cancel"), sheet);
    m_upload = new QPushButton(detailsText("Upload"), sheet);
    // Return presses Upload.
    m_upload->setDefault(true);
    m_upload->setAutoDefault(true);

    QObject::connect(m_changeAccount.data(), &QPushButton::clicked, sheet, [this] { changeAccount(); });
    QObject::connect(m_cancel.data(), &QPushButton::clicked, sheet, [this] { cancel(); });
    QObject::connect(m_upload.data(), &QPushButton::clicked, sheet, [this] { next(); });
    QObject::connect(m_title.data(), &QLineEdit::returnPressed, sheet, [this] {
        if (m_upload->isEnabled())
            next();
    });
    QObject::connect(m_title.data(), &QLineEdit::textChanged, sheet, [this](const QString &text) {
        if (!m_updatingControls)
            setRecordingTitle(text);
    });
    QObject::connect(m_description.data(), &QPlainTextEdit::textChanged, sheet, [this] {
        if (!m_updatingControls)
            setRecordingDescription(m_description->toPlainText());
    });
    QObject::connect(m_tags.data(), &QLineEdit::textChanged, sheet, [this](const QString &text) {
        if (!m_updatingControls)
            setRecordingTags(tokensOf(text));
    });
    QObject::connect(m_category.data(), &QComboBox::activated, sheet,
                     [this](int index) { setRecordingCategory(m_category->itemData(index).toString()); });
    QObject::connect(m_visibility.data(), &QComboBox::activated, sheet, [this](int index) {
        setRecordingVisibility(m_visibility->itemData(index).toString());
        updateVisibility();
    });
    setView(sheet);
    updateControls();
}

void YouTubeSharingSheetController::setupConstraints()
{
    const int inset = int(UIConstants::standardInset());
    const int spacing = int(UIConstants::standardSpacing());
    auto *grid = SharingSheetParts::makeSheetGrid(view(), spacing);
    SharingSheetParts::addHeaderRows(grid, m_logo, m_heading, m_topSeparator, inset - spacing);
    const Qt::Alignment labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(m_accountLabel, 3, 0, labelAlignment);
    grid->addWidget(m_accountName_, 3, 1);
    grid->addWidget(m_changeAccount, 3, 2);
    grid->addWidget(m_titleLabel, 4, 0, labelAlignment);
    grid->addWidget(m_title, 4, 1, 1, 2);
    grid->addWidget(m_categoryLabel, 5, 0, labelAlignment);
    grid->addWidget(m_category, 5, 1, 1, 2);
    grid->addWidget(m_descriptionLabel, 6, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_description, 6, 1, 1, 2);
    grid->addWidget(m_tagsLabel, 7, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_tags, 7, 1, 1, 2);
    grid->addWidget(m_tagsInstructions, 8, 1, 1, 2);
    grid->addWidget(m_visibilityLabel, 9, 0, labelAlignment);
    grid->addWidget(m_visibility, 9, 1, 1, 2);
    grid->addWidget(m_terms, 10, 1, 1, 2);
    grid->setRowMinimumHeight(11, inset - spacing);
    grid->addWidget(m_bottomSeparator, 12, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(spacing);
    buttons->addStretch(1);
    buttons->addWidget(m_titleWarning);
    buttons->addSpacing(inset - spacing);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_upload);
    grid->setRowMinimumHeight(13, inset - spacing);
    grid->addLayout(buttons, 14, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    BaseViewController::setupConstraints();
}

bool YouTubeSharingSheetController::hasValidTitle() const
{
    return !StringPascal::trimWhitespace(m_recordingTitle).isEmpty();
}

void YouTubeSharingSheetController::setRecordingTitle(const QString &title)
{
    m_recordingTitle = title;
    updateControls();
}

void YouTubeSharingSheetController::setRecordingCategory(const QString &category)
{
    m_recordingCategory = category;
    updateControls();
}

void YouTubeSharingSheetController::setRecordingDescription(const QString &description)
{
    m_recordingDescription = description;
    updateControls();
}

void YouTubeSharingSheetController::setRecordingTags(const QStringList &tags)
{
    m_recordingTags = tags;
    updateControls();
}

void YouTubeSharingSheetController::setRecordingVisibility(const QString &visibility)
{
    m_recordingVisibility = visibility;
    updateControls();
}

void YouTubeSharingSheetController::setVideoCategories(const QVariantList &categories)
{
    QVariantList sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QVariant &a, const QVariant &b) { return categoryTitle(a) < categoryTitle(b); });
    m_categories = sorted;
    if (m_recordingCategory.isNull() && !categories.isEmpty())
        m_recordingCategory = categoryIdentifier(categories.first());
    updateControls();
}

QVariantMap YouTubeSharingSheetController::properties() const
{
    return {{QStringLiteral("title"), m_recordingTitle},
            {QStringLiteral("category"), m_recordingCategory},
            {QStringLiteral("description"), m_recordingDescription},
            {QStringLiteral("tags"), m_recordingTags},
            {QStringLiteral("visibility"), m_recordingVisibility}};
}

void YouTubeSharingSheetController::closeSheetAndCallHandlerWithAction(int action)
{
    // An upload without a title or a category would lack them.
    if (action == kUpload && (!hasValidTitle() || !hasCategories()))
        return;
    SharingSheetHost::dismissSheet(std::static_pointer_cast<ViewController>(shared_from_this()));
    if (m_handler)
        m_handler(action, action == kUpload ? properties() : QVariantMap());
}

void YouTubeSharingSheetController::updateVisibility()
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(m_recordingVisibility, kLastUsedVisibilityKey);
    defaults.synchronize();
}

void YouTubeSharingSheetController::updateControls()
{
    if (!isViewLoaded())
        return;
    m_updatingControls = true;
    if (m_title->text() != m_recordingTitle)
        m_title->setText(m_recordingTitle);
    if (m_description->toPlainText() != m_recordingDescription)
        m_description->setPlainText(m_recordingDescription);
    if (tokensOf(m_tags->text()) != m_recordingTags)
        m_tags->setText(m_recordingTags.join(QLatin1Char(',')));
    if (m_category->count() != m_categories.size()) {
        m_category->clear();
        for (const QVariant &category : m_categories)
            m_category->addItem(categoryTitle(category), categoryIdentifier(category));
    }
    m_category->setCurrentIndex(m_category->findData(m_recordingCategory));
    m_category->setEnabled(hasCategories());
    m_visibility->setCurrentIndex(m_visibility->findData(m_recordingVisibility));
    m_titleWarning->setVisible(!hasValidTitle());
    m_upload->setEnabled(hasValidTitle() && hasCategories());
    m_updatingControls = false;
}

#define VK_YOUTUBE_SHEET_OUTLET(Type, getter, member)                                                                  \
    Type *YouTubeSharingSheetController::getter()                                                                      \
    {                                                                                                                  \
        view();                                                                                                        \
        return member;                                                                                                 \
    }
VK_YOUTUBE_SHEET_OUTLET(QLabel, accountNameLabel, m_accountName_)
VK_YOUTUBE_SHEET_OUTLET(QLineEdit, titleTextField, m_title)
VK_YOUTUBE_SHEET_OUTLET(QComboBox, categoryPopup, m_category)
VK_YOUTUBE_SHEET_OUTLET(QPlainTextEdit, descriptionTextField, m_description)
VK_YOUTUBE_SHEET_OUTLET(QLineEdit, tagsTokenField, m_tags)
VK_YOUTUBE_SHEET_OUTLET(QComboBox, visibilityPopup, m_visibility)
VK_YOUTUBE_SHEET_OUTLET(QLabel, termsOfServiceLabel, m_terms)
VK_YOUTUBE_SHEET_OUTLET(QLabel, titleWarningLabel, m_titleWarning)
VK_YOUTUBE_SHEET_OUTLET(QPushButton, uploadButton, m_upload)
VK_YOUTUBE_SHEET_OUTLET(QPushButton, cancelButton, m_cancel)
VK_YOUTUBE_SHEET_OUTLET(QPushButton, changeAccountButton, m_changeAccount)
#undef VK_YOUTUBE_SHEET_OUTLET
