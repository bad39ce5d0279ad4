/*
 * Shows a grid of material swatches over the view, with an Add button in editing mode and a colour
 * wheel above the grid for the current material. setMaterials rebuilds the swatches and leaves
 * none current, so selectMaterial has to follow it. Clicks, steps and drops go out as signals,
 * while a change on the wheel is written through the controller. Changes reported by the
 * controller come back as repaints or as a new wheel colour. The picker remembers its place as a
 * fraction of the view, so it can follow a resize.
 */
#include "UI/viewer/vkMaterialPicker.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/viewer/vkButtonItem.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkColorWheel.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAction>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.MaterialPicker"));
    return s_logger;
}

const int kFadeMs = 150;

// Asks the running application if there is one, and otherwise the stored setting, which counts as
// off when absent. updateColorWheel and hsvChanged both rely on it, so that the colour is
// converted the same way out and back.
bool inputColorsAreSRGB()
{
    if (ApplicationServices *application = ApplicationServices::instance())
        return application->inputSRGB();
    return QSettings().value(QLatin1String(SettingsNamesModel::kInputSRGB), false).toBool();
}

// Kept for the life of the program once loaded.
const QPixmap &deleteBadge()
{
    static const QPixmap s_badge(QStringLiteral("icons:DeleteBadge.png"));
    return s_badge;
}

QString positionText(const QGraphicsSceneMouseEvent *event)
{
    return QStringLiteral("pos: (%1,%2) )").arg(event->screenPos().x()).arg(event->screenPos().y());
}

} // namespace

MaterialItem::MaterialItem(MaterialSP material, QGraphicsItem *parent)
    : QObject(nullptr)
    , QGraphicsItem(parent)
    , m_material(std::move(material))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setActive(true);
    if (m_material)
        // A tool tip takes markup it finds: the name is shown as typed.
        setToolTip(Qt::convertFromPlainText(m_material->name, Qt::WhiteSpaceNormal));
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(5);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void MaterialItem::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

// Centred on the item's origin, so pos() is the middle of the swatch. The rectangle already has
// room for the larger icon of the current swatch and for the badge, so setCurrent needs only a
// repaint and no geometry change.
QRectF MaterialItem::boundingRect() const
{
    return QRectF(-16, -16, 32, 32);
}

void MaterialItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_material) {
        // The stored icon: the render step keeps it current, and drawing a
        // new one here would run GL in the middle of the viewer's paint.
        const QIcon icon = m_material->ZarnObject::thumbnail();
        // The current swatch is drawn at 32 x 32 and the others at 24 x 24 about the same centre.
        const QRect rect = m_current ? QRect(-16, -16, 32, 32) : QRect(-12, -12, 24, 24);
        icon.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    painter->setOpacity(1.0);
    if (m_removeBadge)
        painter->drawPixmap(QRect(-16, -16, 16, 16), deleteBadge());
}

void MaterialItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    LOG4CPLUS_TRACE(logger(), "mousePressEvent( button: " << int(event->button()) << ", "
                                                          << positionText(event).toStdString());
    if (event->button() == Qt::LeftButton) {
        m_pressPos = pos();
        m_moved = false;
    }
}

void MaterialItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    LOG4CPLUS_TRACE(logger(), "mouseMoveEvent( buttons: " << int(event->buttons()) << ", "
                                                          << positionText(event).toStdString());
}

void MaterialItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    LOG4CPLUS_TRACE(logger(), "mouseReleaseEvent( buttons: " << int(event->buttons()) << ", "
                                                             << positionText(event).toStdString());
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_moved) {
        // A click with Shift, Ctrl or another modifier held emits nothing.
        if (event->modifiers() == Qt::NoModifier)
            Q_EMIT clicked();
        return;
    }
    setPos(m_pressPos);
    if (event->modifiers() != Qt::NoModifier && m_removeBadge) {
        m_removeBadge = false;
        update();
    }
    if (m_removeBadge) {
        m_removeBadge = false;
        update();
        Q_EMIT removed();
    }
}

// Qt delivers a double click as press, release, double click, release. The first release has thus
// already emitted clicked when this runs, and the last one can emit it again.
void MaterialItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    Q_EMIT doubleClicked();
}

// The controller must not be null, as its signals are connected without a test; the view may be.
// The picker starts hidden and fully transparent, and setShown brings it up.
MaterialPicker::MaterialPicker(ProjectController *controller, QGraphicsView *view)
    : QObject(nullptr)
    , QGraphicsItem(nullptr)
    , m_controller(controller)
    , m_view(view)
{
    // Queued connections need the list type registered under this name to carry it as a signal
    // argument.
    qRegisterMetaType<QVector<Prax::MaterialSP>>("QVector<Prax::MaterialSP>");
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
    // Without this flag Qt does not report position changes to itemChange, and m_place would miss
    // a move of the picker.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    setVisible(false);
    setOpacity(0.0);
    if (m_view)
        m_view->installEventFilter(this);

    connect(controller, qOverload<MaterialSP>(&ProjectController::thumbnailChanged), this,
            &MaterialPicker::thumbnailChanged);
    if (controller->materialsModel)
        connect(controller->materialsModel, &QAbstractItemModel::dataChanged, this, &MaterialPicker::materialsChanged);
    connect(controller, &ProjectController::propertyChanged, this, &MaterialPicker::propertyChanged);

    // Made without a parent because only a top-level widget can be embedded in a proxy. The proxy
    // takes ownership of it in setWidget, and is itself a child item of the picker.
    m_colorWheel = new Vostrek::UI::ColorWheel(nullptr, Vostrek::UI::ColorWheel::ShadedDiscWithRing);
    m_colorWheel->setAttribute(Qt::WA_TranslucentBackground, true);
    m_colorWheel->setAutoFillBackground(false);
    m_colorWheel->setFixedSize(120, 120);
    m_colorWheel->setDisplayMode(Vostrek::UI::ColorWheel::ShadedDiscWithRing);
    m_colorWheel->setInteractionMode(Vostrek::UI::ColorWheel::HueSaturationValue);
    connect(m_colorWheel, &Vostrek::UI::ColorWheel::hsvChanged, this, &MaterialPicker::hsvChanged);
    connect(m_colorWheel, &Vostrek::UI::ColorWheel::startDragSignal, this, &MaterialPicker::beginColorChange);
    connect(m_colorWheel, &Vostrek::UI::ColorWheel::stopDragSignal, this, &MaterialPicker::endColorChange);

    connect(controller, &ProjectController::editModeChanged, this, &MaterialPicker::editModeChanged);

    m_colorWheelProxy = new QGraphicsProxyWidget(this);
    m_colorWheelProxy->setWidget(m_colorWheel);
    // Half the wheel's fixed width of 120 to the left, which centres it on the picker.
    // setMaterials sets the height again once the grid's size is known.
    m_colorWheelProxy->setPos(-60, -164);
    m_colorWheelProxy->setVisible(false);

    auto *addAction = new QAction(tr("Add"), this);
    connect(addAction, &QAction::triggered, this, &MaterialPicker::addMaterialClicked);
    m_addButton = new ButtonItem(addAction, QIcon(QStringLiteral("icons:AddBadge.png")), this);
    m_addButton->setToolTip(tr("Create a new material and apply it to the selected parts."));
    m_addButton->setVisible(false);

    if (ApplicationServices *application = ApplicationServices::instance())
        connect(application, &ApplicationServices::inputSRGBChanged, this, &MaterialPicker::updateColorWheel);

    if (view && view->scene())
        view->scene()->addItem(this);
}

MaterialPicker::~MaterialPicker() = default;

// The sRGB transfer curve for one channel from 0 to 1: a straight line close to black and a power
// curve above it. A linear 0.5 becomes about 0.735.
float MaterialPicker::linearToSRGB(float c)
{
    return c < 0.003130805f ? 12.92f * c : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

// The inverse of linearToSRGB, with its threshold at the same point of the curve: 0.735 goes back
// to about 0.5.
float MaterialPicker::sRGBToLinear(float c)
{
    return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// One extra grid slot for the Add button in editing mode, none otherwise. The mode is read at each
// call, so layout and boundingRect follow the controller.
int MaterialPicker::addSlots() const
{
    return m_controller && m_controller->editMode == kEditingMode ? 1 : 0;
}

QPointF MaterialPicker::slotPosition(int index, int slotCount, int perRow, int extraRows)
{
    const int row = index / perRow;
    const int col = index % perRow;
    const int rest = slotCount - row * perRow;
    const float l = rest > kPerRow ? 5.5f : float(rest - 1) * 0.5f;
    const float x = (float(col) - l) * float(kPitch);
    const float y = (float(row) - 0.5f * float(extraRows)) * float(kPitch) - 6.0f;
    return QPointF(double(x), double(y));
}

void MaterialPicker::setMaterials(QVector<MaterialSP> materials)
{
    // A swatch's click can lead here (the applied material comes back as a
    // property change) while the scene is still delivering the click to
    // it: take the old swatches out of the scene now, delete them later.
    for (MaterialItem *item : qAsConst(m_items)) {
        if (QGraphicsScene *itemScene = item->scene())
            itemScene->removeItem(item);
        else
            item->setParentItem(nullptr);
        // A swatch awaiting deletion can still emit, for instance at the end of the click that led
        // here. Cutting its connections keeps it from reaching the picker.
        disconnect(item, nullptr, this, nullptr);
        item->deleteLater();
    }
    m_items.clear();

    // Puts fixed materials first and editable ones last, keeping the order within each group:
    // fixed A, editable B, fixed C become A, C, B. The divider depends on this split. A null
    // material counts as fixed.
    std::stable_sort(materials.begin(), materials.end(), [](const MaterialSP &a, const MaterialSP &b) {
        return !(a && a->swatchEditable) && (b && b->swatchEditable);
    });
    m_dividerPos = QPointF(0, 0);
    {
        // Swatches paint the stored thumbnails; bring them up to date here,
        // outside the viewer's paint.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        for (const MaterialSP &material : qAsConst(materials)) {
            if (material)
                material->thumbnail();
        }
    }

    const int n = materials.size();
    const int add = addSlots();
    const int slotCount = n + add;
    // Zero for an empty grid without an Add button, but then no slot position is asked for below.
    const int perRow = qMin(slotCount, int(kPerRow));
    // Counts materials without the Add slot, as the height in boundingRect does. The two must
    // agree, or the swatches would be off centre in the background.
    const int extraRows = n / kPerRow;
    bool anyEditable = false;
    bool anyFixed = false;
    for (int k = 0; k < n; ++k) {
        const MaterialSP &material = materials.at(k);
        auto *item = new MaterialItem(material, this);
        // Lambdas with the item: the picker needs to know which swatch spoke.
        connect(item, &MaterialItem::clicked, this, [this, item] { itemClicked(item); });
        connect(item, &MaterialItem::doubleClicked, this, [this, item] { itemDoubleClicked(item); });
        connect(item, &MaterialItem::removed, this, [this, item] { itemRemoved(item); });
        m_items.append(item);
        const QPointF position = slotPosition(k, slotCount, perRow, extraRows);
        item->setPos(position);
        const bool editable = material && material->swatchEditable;
        if (editable) {
            anyEditable = true;
            // A y of zero means that no divider is set yet, so only the first editable swatch is
            // recorded.
            if (qFuzzyIsNull(m_dividerPos.y()))
                m_dividerPos = position;
        } else {
            anyFixed = true;
        }
    }
    // A divider makes sense only between two groups, so it is dropped when one of them is empty.
    if (!anyEditable || !anyFixed)
        m_dividerPos = QPointF(0, 0);

    m_currentMaterial.reset();
    // No material is current until the next selectMaterial, which returns
    // at once for none: the wheel of the previous one must go now, or it
    // stays up and edits nothing.
    updateColorWheel();
    prepareGeometryChange();
    const double height = boundingRect().height();
    // The wheel's lower edge sits 2 pixels above the grid's background.
    m_colorWheelProxy->setPos(-60, -height / 2 - 128);

    if (add) {
        const QPointF centre = slotPosition(n, slotCount, perRow, extraRows);
        const QSizeF size = m_addButton->size();
        // The button's origin is its top left corner and a swatch's is its centre, hence the shift
        // by half the size: a button 24 wide moves 12 to the left.
        m_addButton->setPos(centre - QPointF(size.width() / 2, size.height() / 2));
        m_addButton->setVisible(true);
    } else {
        m_addButton->setVisible(false);
    }
    update();
}

// The background of the grid, centred on x = 0 with 6 pixels to spare at each side. It is moved up
// by 6, as the slots are in slotPosition. A grid with no slots has an empty rectangle.
QRectF MaterialPicker::boundingRect() const
{
    const int add = addSlots();
    const int slotCount = m_items.size() + add;
    if (slotCount <= 0)
        return QRectF();
    const int w = slotCount < kPerRow ? kPitch * slotCount : kPitch * kPerRow;
    const int h = kPitch * ((slotCount - add + kPerRow) / kPerRow);
    return QRectF(-6 - w / 2, -6 - h / 2, w + 12, h);
}

void MaterialPicker::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QColor(127, 127, 127, 96));
    painter->setBrush(QBrush(QColor(0, 0, 0, 96), Qt::SolidPattern));
    painter->drawRoundedRect(option->rect, 4, 4);
    if (!qFuzzyIsNull(m_dividerPos.y())) {
        painter->setPen(QColor(127, 127, 127, 127));
        const float x = float(m_dividerPos.x());
        const float y = float(m_dividerPos.y());
        // Runs 24 to the left of the first editable swatch: for a swatch at (40, -6) the line goes
        // from (16, -30) to (16, 15).
        painter->drawLine(int(x - 24.0f), int(y - 25.0f + 1.0f), int(x - 24.0f), int(y - 25.0f + 46.0f));
    }
}

// Changes the highlight and the wheel but emits nothing, so code outside can set the current
// material without it being reported as a pick. The methods that act for the user emit the signal
// themselves.
void MaterialPicker::selectMaterial(MaterialSP material)
{
    if (material == m_currentMaterial)
        return;
    m_currentMaterial = material;
    for (MaterialItem *item : qAsConst(m_items))
        item->setCurrent(material && item->material() == material);
    updateColorWheel();
}

// Moves the selection along the grid and wraps at both ends. It does nothing with fewer than two
// swatches or when the current material is not in the grid.
void MaterialPicker::stepTo(int offset)
{
    if (m_items.size() < 2)
        return;
    int current = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_currentMaterial && m_items.at(i)->material() == m_currentMaterial) {
            current = i;
            break;
        }
    }
    if (current < 0)
        return;
    // Adding the size keeps the left side of % from going negative: with four swatches, a step of
    // -1 from index 0 gives 3 % 4 = 3.
    const int next = (current + offset + m_items.size()) % m_items.size();
    // Held in a local pointer because a receiver of the signal may rebuild the grid and empty
    // m_items.
    const MaterialSP material = m_items.at(next)->material();
    selectMaterial(material);
    Q_EMIT materialSelected(material);
    updateColorWheel();
}

void MaterialPicker::selectPreviousMaterial()
{
    stepTo(-1);
}

void MaterialPicker::selectNextMaterial()
{
    stepTo(1);
}

void MaterialPicker::itemClicked(MaterialItem *item)
{
    selectMaterial(item->material());
    // Sent even if selectMaterial found nothing to change, so a click on the swatch that is
    // already current is reported too.
    Q_EMIT materialSelected(m_currentMaterial);
}

void MaterialPicker::itemDoubleClicked(MaterialItem *item)
{
    selectMaterial(item->material());
    Q_EMIT materialDoubleClicked(m_currentMaterial);
}

void MaterialPicker::itemRemoved(MaterialItem *item)
{
    // The selection goes first, so the wheel is already hidden when receivers hear of the removal.
    selectMaterial(MaterialSP());
    Q_EMIT materialRemoved(item->material());
}

void MaterialPicker::setShown(bool shown)
{
    // Each pick may bring another grid, of another size.
    if (shown && m_shown)
        placeInView();
    if (m_shown == shown)
        return;
    m_shown = shown;
    auto *animation = new QPropertyAnimation(this, "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setEasingCurve(QEasingCurve::InQuad);
    if (shown) {
        // Each new showing starts at the middle of the width and 80 percent down, whatever place
        // the picker had before: (500, 480) in a view of 1000 x 600.
        m_place = QPointF(0.5, 0.8);
        placeInView();
        setVisible(true);
        animation->setStartValue(0.0f);
        animation->setEndValue(1.0f);
    } else {
        // The picker has to stay visible while it fades, so hiding waits for the end of the
        // animation.
        connect(animation, &QAbstractAnimation::finished, this, &MaterialPicker::hideAnimationFinished);
        animation->setStartValue(1.0f);
        animation->setEndValue(0.0f);
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Turns the remembered fraction into a position and pushes the grid back inside the view. With a
// view 1000 wide, a grid from -100 to 100 and a fraction of 0.95, x would be 950 and is held at
// 900. View pixels serve as scene coordinates here.
void MaterialPicker::placeInView()
{
    if (!m_view || m_view->width() <= 0 || m_view->height() <= 0)
        return;
    const qreal w = m_view->width();
    const qreal h = m_view->height();
    const QRectF bounds = boundingRect();
    // Left and top edges first where it is larger than the view.
    const qreal x = qMax(-bounds.left(), qMin(w * m_place.x(), w - bounds.right()));
    const qreal y = qMax(-bounds.top(), qMin(h * m_place.y(), h - bounds.bottom()));
    // Tells itemChange to ignore this move. Otherwise the held position would replace the
    // remembered one, and the picker would not return to its place when the view grows again.
    const QScopedValueRollback<bool> placing(m_placing, true);
    setPos(x, y);
}

bool MaterialPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        placeInView();
    return QObject::eventFilter(watched, event);
}

QVariant MaterialPicker::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // A move from elsewhere is stored as a fraction: (250, 300) in a view of 1000 x 600 becomes
    // (0.25, 0.5). The size tests also keep the division from meeting a zero.
    if (change == ItemPositionHasChanged && !m_placing && m_view && m_view->width() > 0 && m_view->height() > 0)
        m_place = QPointF(pos().x() / m_view->width(), pos().y() / m_view->height());
    return QGraphicsItem::itemChange(change, value);
}

void MaterialPicker::hideAnimationFinished()
{
    // A show that came during the fade-out wins.
    if (!m_shown)
        setVisible(false);
}

void MaterialPicker::materialsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    auto *model = m_controller ? m_controller->materialsModel : nullptr;
    if (!model || !topLeft.isValid())
        return;
    QModelIndexList indexes;
    // One index per row, taken from column 0, so a change over several columns yields each row
    // once.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        indexes.append(topLeft.sibling(row, 0));
    const QVector<MaterialSP> changed = selectedObjects<MaterialSP>(model, indexes);
    update();
    for (MaterialItem *item : qAsConst(m_items)) {
        if (changed.contains(item->material()))
            item->update();
    }
}

void MaterialPicker::thumbnailChanged(MaterialSP material)
{
    update();
    for (MaterialItem *item : qAsConst(m_items)) {
        // A repaint is enough, since a swatch reads the material's stored icon each time it
        // paints.
        if (item->material() == material)
            item->update();
    }
}

void MaterialPicker::propertyChanged(ObjectSP object, QString)
{
    if (m_currentMaterial && object.data() == m_currentMaterial.data())
        updateColorWheel();
}

void MaterialPicker::editModeChanged(Mode)
{
    updateColorWheel();
}

// Shows the wheel for a current material that is editable itself, or for any current material in
// editing mode, and hides it otherwise.
void MaterialPicker::updateColorWheel()
{
    const MaterialSP material = m_currentMaterial;
    const bool editing = m_controller && m_controller->editMode == kEditingMode;
    if (!material || (!material->swatchEditable && !editing)) {
        m_colorWheelProxy->setVisible(false);
        return;
    }
    // A swatch's colour takes precedence over the material's own. hsvChanged picks its target by
    // the same rule, so the wheel edits the colour it shows.
    const QColor stored = material->swatch ? material->swatch->color : material->color;
    QColor shown = stored;
    if (inputColorsAreSRGB()) {
        shown = QColor::fromRgbF(double(linearToSRGB(float(stored.redF()))),
                                 double(linearToSRGB(float(stored.greenF()))),
                                 double(linearToSRGB(float(stored.blueF()))), 1.0);
    }
    {
        // Signals are blocked so that a colour set from here cannot return through hsvChanged and
        // be written to the project as an edit.
        const QSignalBlocker blocker(m_colorWheel);
        m_colorWheel->setHSVSlot(float(shown.hsvHueF()), float(shown.hsvSaturationF()), float(shown.valueF()));
        m_colorWheel->setRingValue(float(shown.valueF()));
    }
    m_colorWheelProxy->setVisible(true);
}

void MaterialPicker::hsvChanged(float hue, float saturation, float value)
{
    const MaterialSP material = m_currentMaterial;
    if (!material || !m_controller)
        return;
    const ObjectSP target = material->swatch ? ObjectSP(material->swatch) : ObjectSP(material);
    QColor colour = QColor::fromHsvF(double(hue), double(saturation), double(value), 1.0);
    // The way back from updateColorWheel: with sRGB input on, a channel shown as 0.735 is stored
    // as about 0.5.
    if (inputColorsAreSRGB()) {
        colour = QColor::fromRgbF(double(sRGBToLinear(float(colour.redF()))),
                                  double(sRGBToLinear(float(colour.greenF()))),
                                  double(sRGBToLinear(float(colour.blueF()))), 1.0);
    }
    m_controller->setObjectProperty({target}, QStringLiteral("color"), tr("Colour"), colour, true, nullptr);
}

// An empty list stands for nothing usable: no project, or no material data found for this project.
// The drag handlers base their drop action on it.
QVector<MaterialSP> MaterialPicker::droppedMaterials(const QGraphicsSceneDragDropEvent *event) const
{
    if (!m_controller || !m_controller->project)
        return {};
    const ObjectMimeData<MaterialSP> *data =
        projectObjectMimeData<MaterialSP>(event->mimeData(), m_controller->project->materials());
    return data ? data->objects : QVector<MaterialSP>();
}

void MaterialPicker::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // The event is accepted even with nothing to drop, which keeps the picker as the drag's target
    // instead of an item beneath it. The ignore action then says that a drop would do nothing.
    event->setDropAction(droppedMaterials(event).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction);
    event->accept();
}

void MaterialPicker::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    event->setDropAction(droppedMaterials(event).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction);
    event->accept();
}

void MaterialPicker::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    event->accept();
}

void MaterialPicker::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    const QVector<MaterialSP> materials = droppedMaterials(event);
    if (!materials.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        // The grid is not touched here: new swatches appear when setMaterials is next called.
        Q_EMIT materialAdded(materials);
    }
    event->accept();
}

void MaterialPicker::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    event->accept();
}

} // namespace Prax
