#include "Presets/Views/OutputFileNameViewController.h"

#include "Models/FileNameToken.h"
#include "Presets/Preset.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

QString fileNameText(const char *text) { return QCoreApplication::translate("OutputFileNameViewController", text); }

constexpr int kFileNameSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kFileNameInset = static_cast<int>(UIConstants::kStandardInset);
const QString kPlainTextItemType = QStringLiteral("public.utf8-plain-text");

void replaceColumn(QWidget *column, const QList<QWidget *> &views)
{
    auto *stack = static_cast<QVBoxLayout *>(column->layout());
    while (QLayoutItem *item = stack->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    for (QWidget *view : views)
        stack->addWidget(view);
    stack->addStretch(1);
}

} // namespace

// --- Delegate -------------------------------------------------------------------------------

const QString OutputFileNameTokenFieldDelegate::kElementsPasteboardType = QStringLiteral(
    "application/x-vortiq-file-name-elements");

QVariantList OutputFileNameTokenFieldDelegate::shouldAddObjects(QLXTokenField *, const QVariantList &objects, int)
{
    return objects;
}

QString OutputFileNameTokenFieldDelegate::displayStringForRepresentedObject(QLXTokenField *, const QVariant &object)
{
    if (const auto token = plat::objectFromVariant<FileNameToken>(object)) {
        const QString name = token->typeName();
        return name.isNull() ? QStringLiteral("?") : name;
    }
    return object.toString();
}

QString OutputFileNameTokenFieldDelegate::editingStringForRepresentedObject(QLXTokenField *, const QVariant &object)
{
    if (plat::objectFromVariant<FileNameToken>(object))
        return QString();
    const QString filtered = ValidFileName::filterInvalidFileNameCharacters(object.toString());
    return filtered.isNull() ? QStringLiteral("") : filtered;
}

QVariant OutputFileNameTokenFieldDelegate::representedObjectForEditingString(QLXTokenField *, const QString &text)
{
    return text;
}

QLXTokenFieldDelegate::TokenStyle OutputFileNameTokenFieldDelegate::styleForRepresentedObject(QLXTokenField *,
                                                                                              const QVariant &object)
{
    return plat::objectFromVariant<FileNameToken>(object) ? kRoundedToken : kPlainTextToken;
}

bool OutputFileNameTokenFieldDelegate::writeRepresentedObjects(QLXTokenField *, const QVariantList &objects,
                                                               QMimeData *pasteboard)
{
    pasteboard->clear();
    QByteArray elements;
    QDataStream stream(&elements, QIODevice::WriteOnly);
    QString text;
    std::shared_ptr<FileNameToken> onlyToken;
    int tokens = 0;
    for (const QVariant &object : objects) {
        if (const auto token = plat::objectFromVariant<FileNameToken>(object)) {
            stream << kPasteboardFileNameTokenType << token->pasteboardPropertyList();
            text += token->typeName();
            onlyToken = token;
            ++tokens;
        } else {
            stream << kPlainTextItemType << object.toString().toUtf8();
            text += object.toString();
        }
    }
    pasteboard->setData(kElementsPasteboardType, elements);
    // One token alone also goes out in its own form, for other readers.
    if (tokens == 1 && objects.size() == 1)
        pasteboard->setData(kPasteboardFileNameTokenType, onlyToken->pasteboardPropertyList());
    pasteboard->setText(text);
    return true;
}

QVariantList OutputFileNameTokenFieldDelegate::readFromPasteboard(QLXTokenField *, const QMimeData *pasteboard)
{
    if (!pasteboard)
        return {};
    QVariantList objects;
    const auto tokenFrom = [](const QByteArray &data) -> QVariant {
        // Only a token archive is read (the unarchiver allows that class alone).
        const std::shared_ptr<FileNameToken> token = FileNameToken::tokenFromPasteboardPropertyList(data);
        return token ? plat::variantFromObject(token) : QVariant();
    };
    if (pasteboard->hasFormat(kElementsPasteboardType)) {
        QDataStream stream(pasteboard->data(kElementsPasteboardType));
        while (!stream.atEnd()) {
            QString type;
            QByteArray data;
            stream >> type >> data;
            if (stream.status() != QDataStream::Ok)
                return {};
            if (type == kPasteboardFileNameTokenType) {
                const QVariant token = tokenFrom(data);
                if (!token.isValid())
                    return {};
                objects << token;
            } else if (type == kPlainTextItemType) {
                objects << QString::fromUtf8(data);
            } else {
                return {};
            }
        }
        return objects;
    }
    if (pasteboard->hasFormat(kPasteboardFileNameTokenType)) {
        const QVariant token = tokenFrom(pasteboard->data(kPasteboardFileNameTokenType));
        return token.isValid() ? QVariantList {token} : QVariantList {};
    }
    if (pasteboard->hasText() && !pasteboard->text().isEmpty())
        return {pasteboard->text()};
    return {};
}

// --- Palette entry --------------------------------------------------------------------------

QString OutputFileNameTokenViewController::sceneClassName() const
{
    return QStringLiteral("OutputFileNameTokenViewController");
}

void OutputFileNameTokenViewController::loadView()
{
    auto *view = new QWidget;
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kFileNameSpacing);
    m_tokenFieldView = new QWidget;
    m_tokenFieldView->setFixedWidth(kTokenColumnWidth);
    auto *right = new QHBoxLayout(m_tokenFieldView);
    right->setContentsMargins(0, 0, 0, 0);
    right->addStretch(1);
    m_tokenField = new QLXTokenField;
    m_tokenField->setEditable(false);
    m_tokenField->setBordered(false);
    m_tokenField->setDrawsBackground(false);
    m_tokenField->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (m_delegate)
        m_tokenField->setDelegate(m_delegate);
    right->addWidget(m_tokenField);
    m_tokenLabel = new QLabel;
    row->addWidget(m_tokenFieldView, 0, Qt::AlignVCenter);
    row->addWidget(m_tokenLabel, 1, Qt::AlignVCenter);
    setView(view);
    refresh();
}

void OutputFileNameTokenViewController::setRepresentedObject(const QVariant &object)
{
    BaseViewController::setRepresentedObject(object);
    refresh();
}

void OutputFileNameTokenViewController::setDelegate(const std::shared_ptr<QLXTokenFieldDelegate> &delegate)
{
    m_delegate = delegate;
    if (m_tokenField)
        m_tokenField->setDelegate(delegate);
    refresh();
}

QVariantList OutputFileNameTokenViewController::tokenFieldContents() const
{
    const QVariant object = representedObject();
    return plat::objectFromVariant<FileNameToken>(object) ? QVariantList {object} : QVariantList {};
}

void OutputFileNameTokenViewController::refresh()
{
    if (!m_tokenField)
        return;
    m_tokenField->setObjectValue(tokenFieldContents());
    m_tokenField->updateGeometry();
    const auto token = plat::objectFromVariant<FileNameToken>(representedObject());
    m_tokenLabel->setText(token ? token->typeDescription() : QString());
}

// --- The panel ------------------------------------------------------------------------------

OutputFileNameViewController::OutputFileNameViewController()
    : m_delegate(std::make_shared<OutputFileNameTokenFieldDelegate>())
{}

OutputFileNameViewController::~OutputFileNameViewController() = default;

QString OutputFileNameViewController::sceneClassName() const { return QStringLiteral("OutputFileNameViewController"); }

void OutputFileNameViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("outputFileNameViewController"));
    auto *rows = new QVBoxLayout(view);
    rows->setContentsMargins(kFileNameInset, kFileNameInset, kFileNameInset, kFileNameInset);
    rows->setSpacing(kFileNameSpacing);

    m_instructionsLabel = new QLabel(
        fileNameText("Drag tokens into the field below, or type text, to build the names of new recordings."));
    m_instructionsLabel->setWordWrap(true);
    rows->addWidget(m_instructionsLabel);

    m_fileNameTokenField = new QLXTokenField;
    m_fileNameTokenField->setObjectName(QStringLiteral("fileNameTokenField"));
    m_fileNameTokenField->setDelegate(m_delegate);
    // Typing never makes a token: typed text is always literal.
    m_fileNameTokenField->setTokenizingCharacterSet(QString());
    m_fileNameTokenField->setFixedWidth(kTokenFieldWidth);
    rows->addWidget(m_fileNameTokenField);

    auto *exampleRow = new QHBoxLayout;
    exampleRow->setSpacing(kFileNameSpacing);
    m_exampleFileNameLabel = new QLabel;
    m_exampleFileNameLabel->setObjectName(QStringLiteral("exampleFileNameLabel"));
    m_resetToDefaultButton = new QPushButton(fileNameText("Reset to Default"));
    m_resetToDefaultButton->setFixedSize(m_resetToDefaultButton->sizeHint());
    exampleRow->addWidget(m_exampleFileNameLabel, 1, Qt::AlignVCenter);
    exampleRow->addWidget(m_resetToDefaultButton, 0, Qt::AlignVCenter);
    rows->addLayout(exampleRow);
    rows->addSpacing(kFileNameInset - kFileNameSpacing);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(kFileNameSpacing);
    m_tokensLeft = new QWidget;
    m_tokensLeft->setObjectName(QStringLiteral("tokensStackViewLeft"));
    m_tokensRight = new QWidget;
    m_tokensRight->setObjectName(QStringLiteral("tokensStackViewRight"));
    for (QWidget *column : {m_tokensLeft.data(), m_tokensRight.data()}) {
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(kFileNameSpacing / 2);
        columns->addWidget(column, 1, Qt::AlignTop);
    }
    rows->addLayout(columns);
    rows->addSpacing(kFileNameInset - kFileNameSpacing);

    m_appendNumber = new QRadioButton(fileNameText("Add a number only when a file of that name exists"));
    m_numberSequentially = new QRadioButton(fileNameText("Number every recording"));
    rows->addWidget(m_appendNumber);
    rows->addWidget(m_numberSequentially);

    auto *numbers = new QGridLayout;
    numbers->setHorizontalSpacing(kFileNameSpacing);
    numbers->setVerticalSpacing(kFileNameSpacing);
    numbers->addWidget(new QLabel(fileNameText("Number of digits:")), 0, 0);
    m_paddingWidth = new QSpinBox;
    m_paddingWidth->setObjectName(QStringLiteral("paddingWidthStepper"));
    m_paddingWidth->setRange(1, 9);
    m_paddingWidth->setFixedWidth(40 + m_paddingWidth->sizeHint().height());
    numbers->addWidget(m_paddingWidth, 0, 1, Qt::AlignLeft);
    numbers->addWidget(new QLabel(fileNameText("Next number:")), 1, 0);
    m_currentNumberValue = new QLabel;
    m_currentNumberValue->setObjectName(QStringLiteral("currentNumberValueLabel"));
    numbers->addWidget(m_currentNumberValue, 1, 1);
    m_resetNumberButton = new QPushButton(fileNameText("Reset Number"));
    numbers->addWidget(m_resetNumberButton, 1, 2);
    numbers->setColumnStretch(3, 1);
    rows->addLayout(numbers);
    setView(view);

    // Light radio buttons whatever the pop-over's look.
    for (QRadioButton *radio : {m_appendNumber.data(), m_numberSequentially.data()})
        radio->setPalette(QApplication::style()->standardPalette());

    // The controls and the preset.
    presetController().bind(m_fileNameTokenField, {QStringLiteral("selection.outputFileNamePattern")}, [this] {
        if (m_showingPattern)
            return;
        const PresetPtr shown = preset();
        m_fileNameTokenField->setObjectValue(shown ? shown->outputFileNamePattern() : QVariantList());
    });
    QObject::connect(m_fileNameTokenField.data(), &QLXTokenField::contentChanged, m_fileNameTokenField.data(), [this] {
        if (const PresetPtr shown = preset()) {
            m_showingPattern = true;
            shown->setOutputFileNamePattern(m_fileNameTokenField->objectValue());
            m_showingPattern = false;
        }
    });
    presetController().bindLabel(m_exampleFileNameLabel, QStringLiteral("selection.exampleOutputFileName"));
    presetController().bindChecked(m_appendNumber, QStringLiteral("selection.automaticallyAppendNumberToFileName"));
    presetController().bindChecked(m_numberSequentially,
                                   QStringLiteral("selection.automaticallyAppendNumberToFileName"), true);
    presetController().bind(m_paddingWidth, {QStringLiteral("selection.outputFileNameNumberPadding")}, [this] {
        const PresetPtr shown = preset();
        const QSignalBlocker quiet(m_paddingWidth);
        m_paddingWidth->setValue(shown ? int(shown->outputFileNameNumberPadding()) : 1);
    });
    QObject::connect(m_paddingWidth.data(), &QSpinBox::valueChanged, m_paddingWidth.data(), [this](int value) {
        presetController().setValue(QString::number(value), QStringLiteral("selection.outputFileNameNumberPadding"));
    });
    presetController().bindLabel(m_currentNumberValue, QStringLiteral("selection.outputFileNameNumberCount"));
    presetController().bindEnabled(m_paddingWidth, QStringLiteral("selection.automaticallyAppendNumberToFileName"),
                                   true);
    QObject::connect(m_resetToDefaultButton.data(), &QPushButton::clicked, m_resetToDefaultButton.data(),
                     [this] { resetToDefault(); });
    QObject::connect(m_resetNumberButton.data(), &QPushButton::clicked, m_resetNumberButton.data(),
                     [this] { resetNumber(); });
}

void OutputFileNameViewController::viewWillAppear()
{
    PresetViewController::viewWillAppear();
    buildPalette();
}

void OutputFileNameViewController::viewDidAppear()
{
    PresetViewController::viewDidAppear();
    if (m_fileNameTokenField)
        m_fileNameTokenField->setFocus(Qt::OtherFocusReason);
}

void OutputFileNameViewController::buildPalette()
{
    view();
    m_paletteEntries.clear();
    QList<QWidget *> views;
    for (const std::shared_ptr<FileNameToken> &token : FileNameToken::allTokens()) {
        auto entry = std::make_shared<OutputFileNameTokenViewController>();
        entry->setRepresentedObject(plat::variantFromObject(token));
        entry->setDelegate(m_delegate);
        views << entry->view();
        m_paletteEntries.push_back(entry);
    }
    const qsizetype left = (views.size() + 1) / 2;
    replaceColumn(m_tokensLeft, views.mid(0, left));
    replaceColumn(m_tokensRight, views.mid(left));
}

void OutputFileNameViewController::resetToDefault()
{
    if (const PresetPtr shown = preset())
        shown->setOutputFileNamePattern(Preset::defaultOutputFileNamePattern());
}

void OutputFileNameViewController::resetNumber()
{
    if (const PresetPtr shown = preset())
        shown->setOutputFileNameNumberCount(1);
}
