#include "QLXSharedEditing/Source/ControlPanel/ControlPanelViewController.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The content widget: lays its controller's controls out whenever it resizes.
class ControlPanelContentView : public QWidget
{
public:
    explicit ControlPanelContentView(ControlPanelViewController *controller)
        : m_controller(controller)
    {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_controller->layoutContent();
    }

private:
    ControlPanelViewController *m_controller;
};

double panelSpacing() { return UIConstants::standardSpacing(); }
double panelHalfSpacing() { return UIConstants::standardSpacing() / 2.0; }
double panelInset() { return UIConstants::standardInset(); }

QSizeF panelHint(const QWidget *widget) { return QSizeF(widget->sizeHint()); }

void panelPlace(QWidget *widget, double x, double y, double w, double h)
{
    widget->setGeometry(QRectF(x, y, w, h).toRect());
}

QLabel *makePanelLabel(QWidget *parent, const QString &text = QString(), Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QLabel *makePanelIcon(QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(16, 16);
    icon->setScaledContents(true);
    return icon;
}

void setPanelAlpha(QWidget *widget, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

} // namespace

// --- Level indicator --------------------------------------------------------------

ControlPanelLevelIndicator::ControlPanelLevelIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ControlPanelLevelIndicator::setDoubleValue(double value)
{
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

QSize ControlPanelLevelIndicator::sizeHint() const { return QSize(80, 10); }

void ControlPanelLevelIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawRect(frame);
    const QColor fill = m_value > 0.9   ? QColor(230, 60, 50)
                        : m_value > 0.7 ? QColor(240, 200, 40)
                                        : QColor(70, 200, 80);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(QRectF(frame.left() + 1, frame.top() + 1, (frame.width() - 2) * m_value, frame.height() - 2));
}

// --- View controller ----------------------------------------------------------------

ControlPanelViewController::ControlPanelViewController() = default;
ControlPanelViewController::~ControlPanelViewController() = default;

void ControlPanelViewController::loadView()
{
    auto *content = new ControlPanelContentView(this);
    recordingStatusImageView = makePanelIcon(content);
    recordingStatusLabel = makePanelLabel(content, QString(), Qt::AlignHCenter);

    initialPropertiesView = new QWidget(content);
    videoTitle = makePanelLabel(initialPropertiesView, QString(), Qt::AlignRight);
    videoLabel = makePanelLabel(initialPropertiesView);
    audioTitle = makePanelLabel(initialPropertiesView, QString(), Qt::AlignRight);
    audioLabel = makePanelLabel(initialPropertiesView);
    sizeTitle = makePanelLabel(initialPropertiesView, QString(), Qt::AlignRight);
    sizeLabel = makePanelLabel(initialPropertiesView);
    targetFrameRateTitle = makePanelLabel(initialPropertiesView, QString(), Qt::AlignRight);
    targetFrameRateLabel = makePanelLabel(initialPropertiesView);

    recordingPropertiesView = new QWidget(content);
    encodingRateTitle = makePanelLabel(recordingPropertiesView, QString(), Qt::AlignRight);
    encodingRateLabel = makePanelLabel(recordingPropertiesView);
    recordingSizeTitle = makePanelLabel(recordingPropertiesView, QString(), Qt::AlignRight);
    recordingSizeLabel = makePanelLabel(recordingPropertiesView);
    freeSpaceTitle = makePanelLabel(recordingPropertiesView, QString(), Qt::AlignRight);
    freeSpaceLabel = makePanelLabel(recordingPropertiesView);

    actionsButtonsView = new QWidget(content);
    videoIcon = makePanelIcon(actionsButtonsView);
    startRecordingButton = new QPushButton(actionsButtonsView);
    stopRecordingButton = new QPushButton(actionsButtonsView);
    pauseRecordingButton = new QPushButton(actionsButtonsView);
    abortRecordingButton = new QPushButton(actionsButtonsView);
    retakeRecordingButton = new QPushButton(actionsButtonsView);
    for (QPushButton *button :
         {startRecordingButton, stopRecordingButton, pauseRecordingButton, abortRecordingButton, retakeRecordingButton})
        button->setFocusPolicy(Qt::NoFocus);
    cameraIcon = makePanelIcon(actionsButtonsView);
    cameraStatusButtons = new QLXSegmentedControl(actionsButtonsView);
    cameraStatusButtons->setFocusPolicy(Qt::NoFocus);

    audioLevelsView = new QWidget(content);
    appAudioIcon = makePanelIcon(audioLevelsView);
    appAudioLevelIndicator = new ControlPanelLevelIndicator(audioLevelsView);
    micAudioIcon = makePanelIcon(audioLevelsView);
    micAudioLevelIndicator = new ControlPanelLevelIndicator(audioLevelsView);
    setView(content);
}

void ControlPanelViewController::viewDidLoad()
{
    m_horizontalLayout = true;
    m_showRightHandSide = true;
    BaseViewController::viewDidLoad();
}

void ControlPanelViewController::setupConstraints()
{
    // The arrangements are computed geometry (layoutHorizontal and
    // layoutVertical); nothing to install.
}

void ControlPanelViewController::updateViewConstraints()
{
    BaseViewController::updateViewConstraints();
    setRightHandSideAlpha();
    layoutContent();
}

void ControlPanelViewController::setRightHandSideAlpha()
{
    if (!recordingPropertiesView)
        return;
    const double alpha = m_showRightHandSide ? 1.0 : 0.0;
    setPanelAlpha(recordingPropertiesView, alpha);
    setPanelAlpha(cameraIcon, alpha);
    setPanelAlpha(cameraStatusButtons, alpha);
    // Transparent controls take no clicks.
    cameraStatusButtons->setAttribute(Qt::WA_TransparentForMouseEvents, !m_showRightHandSide);
}

void ControlPanelViewController::setShowRightHandSide(bool show)
{
    if (show == m_showRightHandSide)
        return;
    m_showRightHandSide = show;
    ++m_layoutRequests;
    setRightHandSideAlpha();
    if (recordingPropertiesView)
        layoutContent();
}

void ControlPanelViewController::setHorizontalLayout(bool horizontal)
{
    if (horizontal == m_horizontalLayout)
        return;
    m_horizontalLayout = horizontal;
    ++m_layoutRequests;
    if (recordingPropertiesView)
        layoutContent();
}

std::vector<std::pair<QLabel *, QLabel *>> ControlPanelViewController::setUpRows() const
{
    return {{videoTitle, videoLabel},
            {audioTitle, audioLabel},
            {sizeTitle, sizeLabel},
            {targetFrameRateTitle, targetFrameRateLabel}};
}

std::vector<std::pair<QLabel *, QLabel *>> ControlPanelViewController::figureRows() const
{
    return {{encodingRateTitle, encodingRateLabel},
            {recordingSizeTitle, recordingSizeLabel},
            {freeSpaceTitle, freeSpaceLabel}};
}

double ControlPanelViewController::titleColumnWidth(const std::vector<std::pair<QLabel *, QLabel *>> &rows)
{
    double width = 0;
    for (const auto &[title, label] : rows)
        width = std::max(width, panelHint(title).width());
    return width;
}

double ControlPanelViewController::naturalRowsWidth(const std::vector<std::pair<QLabel *, QLabel *>> &rows,
                                                    double titleColumn)
{
    double width = 0;
    for (const auto &[title, label] : rows)
        width = std::max(width, titleColumn + panelSpacing() + panelHint(label).width());
    return std::ceil(width);
}

double ControlPanelViewController::layoutRows(const std::vector<std::pair<QLabel *, QLabel *>> &rows, double width,
                                              double titleColumn)
{
    double y = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &[title, label] = rows[i];
        const double height = std::max(panelHint(title).height(), panelHint(label).height());
        panelPlace(title, 0, y, titleColumn, height);
        const double labelX = titleColumn + panelSpacing();
        panelPlace(label, labelX, y, std::max(0.0, width - labelX), height);
        y += height + (i + 1 < rows.size() ? panelHalfSpacing() : 0.0);
    }
    return y;
}

QSize ControlPanelViewController::preferredContentSize()
{
    return m_horizontalLayout ? layoutHorizontal(false) : layoutVertical(false);
}

QSize ControlPanelViewController::layoutContent()
{
    if (!recordingPropertiesView || m_inLayout)
        return {};
    m_inLayout = true;
    const QSize size = m_horizontalLayout ? layoutHorizontal(true) : layoutVertical(true);
    m_inLayout = false;
    return size;
}

QSize ControlPanelViewController::layoutHorizontal(bool placeControls)
{
    QWidget *content = view();
    const double S = panelSpacing();
    const double h = panelHalfSpacing();
    const double I = panelInset();
    const bool rhs = m_showRightHandSide;

    // Set-up rows; the latch only without the right-hand side.
    const double setUpTitles = titleColumnWidth(setUpRows());
    const double setUpNatural = naturalRowsWidth(setUpRows(), setUpTitles);
    double setUpHeight = 0;
    const double figuresTitles = titleColumnWidth(figureRows());

    // Buttons.
    const QSizeF startHint = panelHint(startRecordingButton), stopHint = panelHint(stopRecordingButton);
    const QSizeF pauseHint = panelHint(pauseRecordingButton), abortHint = panelHint(abortRecordingButton);
    const QSizeF retakeHint = panelHint(retakeRecordingButton), switchHint = panelHint(cameraStatusButtons);
    const double buttonHeight = std::max(
        {startHint.height(), stopHint.height(), pauseHint.height(), abortHint.height(), retakeHint.height()});
    const double buttonsBoxHeight = std::max(buttonHeight, switchHint.height() - 1.0);
    const double pauseRight = kIconSide + S + startHint.width() + S + stopHint.width() + S + pauseHint.width();
    const double levelsHeight = std::max({kIconSide, panelHint(appAudioLevelIndicator).height()});

    double width = content->width();
    double contentMinimumWidth = 0;
    if (rhs) {
        contentMinimumWidth = I + kSetUpBoxWidth + I + kRunningFiguresBoxWidth + I;
        // The buttons need: pause, at least I, abort, retake, at least I, icon, switch.
        const double buttonsNeed = pauseRight + I + abortHint.width() + S + retakeHint.width() + I + kIconSide + S
                                   + switchHint.width();
        contentMinimumWidth = std::max(contentMinimumWidth, buttonsNeed + 2 * I);
    } else {
        const double setUpWidthNeeded = std::max(setUpNatural, m_minimumFrameWidth);
        const double buttonsNeed = pauseRight + I + abortHint.width() + S + retakeHint.width();
        contentMinimumWidth = std::max(setUpWidthNeeded + 2 * I, buttonsNeed + 2 * I);
    }
    contentMinimumWidth = std::ceil(contentMinimumWidth);
    width = std::max(width, contentMinimumWidth);
    if (!placeControls)
        width = contentMinimumWidth;

    // Status line at the top, centred, at least I from both sides.
    const QSizeF statusHint = panelHint(recordingStatusLabel);
    const double statusWidth = std::min(statusHint.width(), width - 2 * I);
    const double statusX = (width - statusWidth) / 2.0;
    const double statusY = S;
    const double statusBottom = statusY + statusHint.height();

    // Set-up box.
    const double setUpTop = statusBottom + S;
    double setUpWidth = rhs ? kSetUpBoxWidth : std::max(width - 2 * I, m_minimumFrameWidth);
    if (placeControls)
        setUpHeight = layoutRows(setUpRows(), setUpWidth, setUpTitles);
    else
        for (size_t i = 0; i < setUpRows().size(); ++i)
            setUpHeight += std::max(panelHint(setUpRows()[i].first).height(), panelHint(setUpRows()[i].second).height())
                           + (i + 1 < setUpRows().size() ? h : 0.0);

    // Running figures (laid out in both states; transparent without the rhs).
    const double figuresTop = statusBottom + S;
    const double figuresX = I + kSetUpBoxWidth + I;
    const double figuresWidth = kRunningFiguresBoxWidth;
    double figuresHeight = 0;
    if (placeControls)
        figuresHeight = layoutRows(figureRows(), figuresWidth, figuresTitles);
    else
        for (size_t i = 0; i < figureRows().size(); ++i)
            figuresHeight += std::max(panelHint(figureRows()[i].first).height(),
                                      panelHint(figureRows()[i].second).height())
                             + (i + 1 < figureRows().size() ? h : 0.0);

    // Heights: sound box and button box from the bottom up.
    double soundTop = 0;
    double height = 0;
    if (rhs) {
        soundTop = figuresTop + figuresHeight + S;
        const double buttonsTop = std::max(soundTop + levelsHeight + S, setUpTop + setUpHeight + S);
        height = buttonsTop + buttonsBoxHeight + I;
    } else {
        soundTop = setUpTop + setUpHeight + S;
        height = soundTop + levelsHeight + I + buttonsBoxHeight + I;
    }
    height = std::ceil(height);
    if (placeControls)
        height = std::max(height, double(content->height()));
    if (!placeControls)
        return QSize(int(width), int(height));

    panelPlace(recordingStatusLabel, statusX, statusY, statusWidth, statusHint.height());
    panelPlace(recordingStatusImageView, statusX - kIconSide, statusY + (statusHint.height() - kIconSide) / 2.0,
               kIconSide, kIconSide);
    panelPlace(initialPropertiesView, I, setUpTop, setUpWidth, setUpHeight);
    panelPlace(recordingPropertiesView, figuresX, figuresTop, figuresWidth, figuresHeight);

    // Button box: I inside left, right and bottom.
    const double boxTop = height - I - buttonsBoxHeight;
    const double boxWidth = width - 2 * I;
    panelPlace(actionsButtonsView, I, boxTop, boxWidth, buttonsBoxHeight);
    const double buttonTop = buttonsBoxHeight - buttonHeight;
    double x = 0;
    panelPlace(videoIcon, x, buttonTop + (buttonHeight - kIconSide) / 2.0, kIconSide, kIconSide);
    x += kIconSide + S;
    panelPlace(startRecordingButton, x, buttonTop, startHint.width(), buttonHeight);
    x += startHint.width() + S;
    panelPlace(stopRecordingButton, x, buttonTop, stopHint.width(), buttonHeight);
    x += stopHint.width() + S;
    panelPlace(pauseRecordingButton, x, buttonTop, pauseHint.width(), buttonHeight);
    x += pauseHint.width();
    // Abort: centred 2 I left of the content's centre (in box coordinates),
    // at least I after pause; without the rhs exactly I after pause.
    double abortX = x + I;
    if (rhs)
        abortX = std::max(abortX, width / 2.0 - 2 * I - I - abortHint.width() / 2.0);
    panelPlace(abortRecordingButton, abortX, buttonTop, abortHint.width(), buttonHeight);
    const double retakeX = abortX + abortHint.width() + S;
    const double retakeWidth = rhs ? retakeHint.width() : std::max(retakeHint.width(), boxWidth - retakeX);
    panelPlace(retakeRecordingButton, retakeX, buttonTop, retakeWidth, buttonHeight);
    const double switchTop = buttonTop - 1.0;
    const double switchX = boxWidth - switchHint.width();
    panelPlace(cameraStatusButtons, switchX, std::max(0.0, switchTop), switchHint.width(), switchHint.height());
    const double cameraIconX = std::max(retakeX + retakeWidth + I, switchX - S - kIconSide);
    panelPlace(cameraIcon, cameraIconX, std::max(0.0, switchTop) + (switchHint.height() - kIconSide) / 2.0, kIconSide,
               kIconSide);

    // Sound box.
    const double soundX = rhs ? I + cameraIconX : I;
    const double soundWidth = rhs ? width - I - soundX : width - 2 * I;
    const double soundHeight = rhs ? std::max(levelsHeight, boxTop - S - soundTop) : levelsHeight;
    panelPlace(audioLevelsView, soundX, soundTop, soundWidth, soundHeight);
    const double meterWidth = std::max(0.0, (soundWidth - 2 * kIconSide - 3 * S) / 2.0);
    const double meterHeight = panelHint(appAudioLevelIndicator).height();
    const double midY = soundHeight / 2.0;
    double mx = 0;
    panelPlace(appAudioIcon, mx, midY - kIconSide / 2.0, kIconSide, kIconSide);
    mx += kIconSide + S;
    panelPlace(appAudioLevelIndicator, mx, midY - meterHeight / 2.0, meterWidth, meterHeight);
    mx += meterWidth + S;
    panelPlace(micAudioIcon, mx, midY - kIconSide / 2.0, kIconSide, kIconSide);
    mx += kIconSide + S;
    panelPlace(micAudioLevelIndicator, mx, midY - meterHeight / 2.0, meterWidth, meterHeight);

    // The set-up box never gets narrower without the right-hand side.
    if (!rhs && setUpWidth > m_minimumFrameWidth)
        m_minimumFrameWidth = setUpWidth;
    return QSize(int(width), int(height));
}

QSize ControlPanelViewController::layoutVertical(bool placeControls)
{
    QWidget *content = view();
    const double S = panelSpacing();
    const double I = panelInset();
    const double width = placeControls ? std::max(double(content->width()), kSetUpBoxWidth + 2 * I)
                                       : kSetUpBoxWidth + 2 * I;
    const double inner = width - 2 * I;
    const QSizeF statusHint = panelHint(recordingStatusLabel);
    const double statusBottom = S + statusHint.height();
    // One title column for both boxes.
    auto allRows = setUpRows();
    for (const auto &row : figureRows())
        allRows.push_back(row);
    const double titles = titleColumnWidth(allRows);
    double y = statusBottom + S;
    const double setUpHeight = layoutRows(setUpRows(), inner, titles);
    if (placeControls)
        panelPlace(initialPropertiesView, I, y, inner, setUpHeight);
    y += setUpHeight + S / 2.0;
    const double figuresHeight = layoutRows(figureRows(), inner, titles);
    if (placeControls)
        panelPlace(recordingPropertiesView, I, y, inner, figuresHeight);
    y += figuresHeight + S;
    const double meterHeight = std::max(kIconSide, panelHint(appAudioLevelIndicator).height());
    const double soundHeight = 2 * meterHeight + S;
    if (placeControls) {
        panelPlace(audioLevelsView, I, y, inner, soundHeight);
        panelPlace(appAudioIcon, 0, 0, kIconSide, kIconSide);
        panelPlace(appAudioLevelIndicator, kIconSide + S, 0, inner - kIconSide - S, meterHeight);
        panelPlace(micAudioIcon, 0, meterHeight + S, kIconSide, kIconSide);
        panelPlace(micAudioLevelIndicator, kIconSide + S, meterHeight + S, inner - kIconSide - S, meterHeight);
    }
    y += soundHeight + S;
    const double buttonHeight = panelHint(startRecordingButton).height();
    const double switchHeight = panelHint(cameraStatusButtons).height();
    const double buttonsHeight = 2 * buttonHeight + S + S + switchHeight;
    if (placeControls) {
        panelPlace(actionsButtonsView, I, y, inner, buttonsHeight);
        panelPlace(videoIcon, 0, (buttonHeight - kIconSide) / 2.0, kIconSide, kIconSide);
        const double rowX = kIconSide + S;
        const double third = (inner - rowX - 2 * S) / 3.0;
        panelPlace(startRecordingButton, rowX, 0, third, buttonHeight);
        panelPlace(stopRecordingButton, rowX + third + S, 0, third, buttonHeight);
        panelPlace(pauseRecordingButton, rowX + 2 * (third + S), 0, third, buttonHeight);
        const double half = (inner - rowX - S) / 2.0;
        panelPlace(abortRecordingButton, rowX, buttonHeight + S, half, buttonHeight);
        panelPlace(retakeRecordingButton, rowX + half + S, buttonHeight + S, half, buttonHeight);
        const double switchTop = 2 * (buttonHeight + S);
        panelPlace(cameraIcon, 0, switchTop + (switchHeight - kIconSide) / 2.0, kIconSide, kIconSide);
        panelPlace(cameraStatusButtons, rowX, switchTop, inner - rowX, switchHeight);
        panelPlace(recordingStatusLabel, (width - statusHint.width()) / 2.0, S, statusHint.width(),
                   statusHint.height());
        panelPlace(recordingStatusImageView, (width - statusHint.width()) / 2.0 - kIconSide,
                   S + (statusHint.height() - kIconSide) / 2.0, kIconSide, kIconSide);
    }
    y += buttonsHeight + I;
    return QSize(int(std::ceil(width)), int(std::ceil(y)));
}
