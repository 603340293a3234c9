#include "App/Views/PresetTableCellView.h"

#include "Presets/Preset.h"
#include "Utilities/Views/BasicPresetLabel.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

constexpr int kPresetIconSize = 32;

QLineEdit *makeCellField()
{
    auto *field = new QLineEdit;
    field->setFrame(false);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

} // namespace

PresetTableCellView::PresetTableCellView(const std::shared_ptr<Preset> &preset, QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
    , m_alive(std::make_shared<bool>(true))
{
    const int s = int(UIConstants::kStandardSpacing);
    m_iconView = new QLabel;
    m_iconView->setObjectName(QStringLiteral("presetIconView"));
    m_iconView->setFixedSize(kPresetIconSize, kPresetIconSize);
    m_titleLabel = makeCellField();
    m_titleLabel->setObjectName(QStringLiteral("presetTitleLabel"));
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_descriptionLabel = makeCellField();
    m_descriptionLabel->setObjectName(QStringLiteral("presetDescriptionLabel"));
    QFont small = m_descriptionLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_descriptionLabel->setFont(small);
    m_isDefaultLabel = new BasicPresetLabel;
    m_isDefaultLabel->setObjectName(QStringLiteral("presetIsDefaultLabel"));
    m_isDefaultLabel->awakeFromNib();
    m_isDefaultLabel->setFixedWidth(m_isDefaultLabel->sizeHint().width());

    // icon | title       | marker (at the trailing, top and bottom edges)
    //      | description |
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(s, s, 0, s);
    grid->setHorizontalSpacing(s);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_iconView, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_titleLabel, 0, 1);
    grid->addWidget(m_descriptionLabel, 1, 1);
    grid->setColumnStretch(1, 1);
    row->addLayout(grid, 1);
    row->addWidget(m_isDefaultLabel);
    setMinimumHeight(kPresetIconSize + 2 * s);

    m_titleLabel->installEventFilter(this);
    connect(m_titleLabel, &QLineEdit::returnPressed, this, [this] { endEditing(true); });

    if (preset) {
        const std::weak_ptr<bool> alive = m_alive;
        for (const char *key : {"name", "summary", "icon", "isDefault"})
            m_tokens.push_back(preset->observe(QString::fromLatin1(key), plat::ObservingOption::New,
                                               [this, alive](const plat::KeyValueChange &) {
                                                   Serializer::asyncOnMain([this, alive] {
                                                       if (const auto live = alive.lock(); live && *live)
                                                           refresh();
                                                   });
                                               }));
    }
    refresh();
}

PresetTableCellView::~PresetTableCellView()
{
    *m_alive = false;
    m_tokens.clear();
}

void PresetTableCellView::refresh()
{
    const std::shared_ptr<Preset> preset = m_preset.lock();
    if (!preset)
        return;
    if (!isEditingName())
        m_titleLabel->setText(preset->name());
    m_titleLabel->setCursorPosition(0);
    m_descriptionLabel->setText(preset->summary());
    m_descriptionLabel->setCursorPosition(0);
    m_descriptionLabel->setToolTip(preset->summary());
    m_iconView->setPixmap(QPixmap::fromImage(presetIconNamed(preset->icon())));
    m_isDefaultLabel->setVisible(preset->isDefault());
}

void PresetTableCellView::editName()
{
    m_titleLabel->setReadOnly(false);
    m_titleLabel->setFocusPolicy(Qt::StrongFocus);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_titleLabel->selectAll();
    m_titleLabel->setFocus(Qt::OtherFocusReason);
}

bool PresetTableCellView::isEditingName() const { return !m_titleLabel->isReadOnly(); }

void PresetTableCellView::endEditing(bool commit)
{
    if (!isEditingName())
        return;
    const QString name = m_titleLabel->text().trimmed();
    m_titleLabel->setReadOnly(true);
    m_titleLabel->setFocusPolicy(Qt::NoFocus);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->deselect();
    if (const std::shared_ptr<Preset> preset = m_preset.lock()) {
        if (commit && !name.isEmpty() && name != preset->name())
            preset->setName(name);
        m_titleLabel->setText(preset->name());
    }
    if (editingEnded)
        editingEnded();
}

bool PresetTableCellView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleLabel && isEditingName()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endEditing(false);
            return true;
        }
        if (event->type() == QEvent::FocusOut)
            endEditing(true);
    }
    return QWidget::eventFilter(watched, event);
}

void PresetTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    m_backgroundStyle = style;
    m_isDefaultLabel->setSelected(isSelected());
}

QImage PresetTableCellView::presetIconNamed(const QString &name)
{
    QImage image(kPresetIconSize * 2, kPresetIconSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 70, 70), 2));
    if (name == QLatin1String("PresetIconIOS")) {
        // A phone: a tall rounded body and its screen.
        painter.setBrush(QColor(70, 70, 70));
        painter.drawRoundedRect(QRectF(9, 2, 14, 28), 3, 3);
        painter.setBrush(QColor(150, 200, 250));
        painter.drawRect(QRectF(11, 6, 10, 19));
    } else {
        // A display on its stand.
        painter.setBrush(QColor(150, 200, 250));
        painter.drawRoundedRect(QRectF(2, 4, 28, 19), 2, 2);
        painter.setBrush(QColor(70, 70, 70));
        painter.drawRect(QRectF(13, 23, 6, 4));
        painter.drawRect(QRectF(9, 27, 14, 2));
    }
    painter.end();
    return image;
}
