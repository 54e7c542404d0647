/*
 * Lays out six dropdown fields and translates between the option values they hold and the keys the
 * screen works with. Entries come in through setOptions() and shown values through setValues();
 * picks go out through ImageSettingsActions, and the panel stores none of them. Resolution and
 * aspect entries come from two tables that tableKey() and tableValue() search in opposite
 * directions, while the other four lists are refilled by setOptions(). The constructor sets
 * entries but no values, so the owner has to call setValues() to show its choices.
 */
#include "image_settings_panel.h"

#include "compact_dropdown_field.h"
#include "creation_icons.h"
#include "expandable_section.h"
#include "frontend_section.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

/// Fields in rows of one or two: two when the width is at least 320 times the text scale.
class FieldGrid final : public QWidget
{
public:
    // The grid becomes the fields' parent and so their owner. It has no QLayout: place() sets
    // their geometry by hand.
    explicit FieldGrid(const QList<QWidget *> &fields) : m_fields(fields)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (QWidget *field : fields)
            field->setParent(this);
    }

    [[nodiscard]] int columnsFor(int width) const
    {
        // The limit grows with the text: at a scale of 1.5 two columns need 320 * 1.5 = 480
        // pixels, and 479 still gives one.
        return width >= ImageSettingsPanel::twoColumnWidth * textScale(this) ? 2 : 1;
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Has to split the fields into rows exactly as place() does, or the last row is cut off or
    // space is left over. Three fields 40 high take 40 + 12 + 40 = 92 in two columns and 3 * 40 +
    // 2 * 12 = 144 in one.
    [[nodiscard]] int heightForWidth(int width) const override
    {
        const int columns = columnsFor(width);
        int height = 0;
        for (int start = 0; start < m_fields.size(); start += columns) {
            int row = 0;
            // The last row may be short: with three fields in two columns it holds only one.
            for (int i = start; i < qMin(start + columns, int(m_fields.size())); ++i)
                row = qMax(row, m_fields[i]->sizeHint().height());
            // The gap is added before each row but the first, so none is left at the bottom.
            height += row + (start > 0 ? ImageSettingsPanel::fieldGap : 0);
        }
        return height;
    }
    // Twice the limit is wide enough for two columns up to a text scale of 2.
    [[nodiscard]] QSize sizeHint() const override { return {2 * ImageSettingsPanel::twoColumnWidth, heightForWidth(2 * ImageSettingsPanel::twoColumnWidth)}; }
    // Width zero means one column, so this is the height of the tallest arrangement.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const int columns = columnsFor(width());
        // At width 332 two columns get (332 - 12) / 2 = 160 each and the second starts at 172. The
        // division rounds down, so an odd pixel stays free at the end of the row.
        const int fieldWidth = (width() - ImageSettingsPanel::fieldGap * (columns - 1)) / columns;
        int y = 0;
        for (int start = 0; start < m_fields.size(); start += columns) {
            int row = 0;
            for (int i = start; i < qMin(start + columns, int(m_fields.size())); ++i) {
                const int h = m_fields[i]->sizeHint().height();
                const int x = (i - start) * (fieldWidth + ImageSettingsPanel::fieldGap);
                // x is counted from the left; visualRect() mirrors it for right-to-left layouts,
                // where the first field of a row stands on the right.
                m_fields[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, fieldWidth, h)));
                row = qMax(row, h);
            }
            y += row + ImageSettingsPanel::fieldGap;
        }
    }

    QList<QWidget *> m_fields;
};

// Keeps the order of `options`, as optionLabels() does: a value and its label are matched by
// position alone.
QVariantList optionValues(const QList<ImageOption> &options)
{
    QVariantList values;
    for (const ImageOption &option : options)
        values << option.value;
    return values;
}

QStringList optionLabels(const QList<ImageOption> &options)
{
    QStringList labels;
    for (const ImageOption &option : options)
        labels << option.label;
    return labels;
}

template <typename T>
QList<ImageOption> tableOptions(const QList<std::pair<T, ImageOption>> &table)
{
    QList<ImageOption> options;
    for (const auto &entry : table)
        options << entry.second;
    return options;
}

// The way back from a picked value to its key. A value not in the table gives the first entry's
// key, so the table must not be empty.
template <typename T>
T tableKey(const QList<std::pair<T, ImageOption>> &table, const QString &value)
{
    for (const auto &entry : table) {
        if (entry.second.value == value)
            return entry.first;
    }
    return table.first().first;
}

// The way from a key to the value its field shows. Unlike tableKey(), a key not in the table gives
// an empty string, not the first entry.
template <typename T>
QString tableValue(const QList<std::pair<T, ImageOption>> &table, T key)
{
    for (const auto &entry : table) {
        if (entry.first == key)
            return entry.second.value;
    }
    return {};
}

CompactDropdownField *field(const QString &label, const QString &name, const QList<ImageOption> &options)
{
    auto *dropdown = new CompactDropdownField(label, optionValues(options));
    dropdown->setObjectName(name);
    dropdown->setItemLabels(optionLabels(options));
    return dropdown;
}

// A maximum of 3 gives the integers 1, 2 and 3, labelled "1 张" to "3 张"; a maximum below 1 leaves
// the list empty.
void setCountEntries(CompactDropdownField *count, int maximum)
{
    QVariantList values;
    QStringList labels;
    for (int n = 1; n <= maximum; ++n) {
        values << n;
        labels << u"%1 张"_s.arg(n);
    }
    count->setItems(values, labels);
}

} // namespace

// The fields are created first, without a parent; the two grids built in the body adopt them.
// Quality, background, file format and count start without entries and get them from setOptions()
// at the end.
ImageSettingsPanel::ImageSettingsPanel(const ImageActionOptions &options, const QList<ImageOption> &outputFormats,
                                       ImageSettingsActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)),
      m_count(new CompactDropdownField(u"张数"_s, {})),
      m_resolution(field(u"分辨率"_s, u"resolutionField"_s, tableOptions(imageResolutionTiers()))),
      m_aspect(field(u"画面比例"_s, u"aspectField"_s, tableOptions(imageAspectRatioOptions()))),
      m_quality(field(u"质量"_s, u"qualityField"_s, {})), m_background(field(u"背景"_s, u"backgroundField"_s, {})),
      m_outputFormat(field(u"文件格式"_s, u"outputFormatField"_s, {}))
{
    setObjectName(u"imageSettingsPanel"_s);
    m_count->setObjectName(u"countField"_s);

    auto *advanced = new QWidget;
    auto *advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(fieldGap);
    advancedLayout->addWidget(new FieldGrid({m_quality, m_background, m_outputFormat}));
    auto *note = new TextBlock(TextRole::bodySmall, u"分辨率决定图片尺寸；质量和背景效果取决于当前模型的支持情况。"_s);
    note->setTone(TextTone::onSurfaceVariant);
    note->setLineHeight(1.5);
    advancedLayout->addWidget(note);
    m_advanced = new ExpandableSection(u"高级设置"_s, u"质量、背景、文件格式"_s, advanced);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(fieldGap);
    bodyLayout->addWidget(new FieldGrid({m_count, m_resolution, m_aspect}));
    bodyLayout->addWidget(m_advanced);

    auto *section = new FrontendSection(u"图片设置"_s, makeCreationIcon(CreationIcon::edit, Qt::black, 24), body,
                                        u"先选张数、分辨率和画面比例，其他参数可按需调整。"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    m_count->setOnChanged([this](const QVariant &value) {
        // An action may be left empty, and calling an empty std::function throws, so each handler
        // checks its own first.
        if (m_actions.onCount)
            m_actions.onCount(value.toInt());
    });
    m_resolution->setOnChanged([this](const QVariant &value) {
        // The field knows only the option's string value; the screen is given the key that belongs
        // to it.
        if (m_actions.onResolution)
            m_actions.onResolution(tableKey(imageResolutionTiers(), value.toString()));
    });
    m_aspect->setOnChanged([this](const QVariant &value) {
        if (m_actions.onAspect)
            m_actions.onAspect(tableKey(imageAspectRatioOptions(), value.toString()));
    });
    m_quality->setOnChanged([this](const QVariant &value) {
        if (m_actions.onQuality)
            m_actions.onQuality(value.toString());
    });
    m_background->setOnChanged([this](const QVariant &value) {
        if (m_actions.onBackground)
            m_actions.onBackground(value.toString());
    });
    m_outputFormat->setOnChanged([this](const QVariant &value) {
        if (m_actions.onOutputFormat)
            m_actions.onOutputFormat(value.toString());
    });
    // The first entries take the same path as later changes of the capabilities.
    setOptions(options, outputFormats);
}

// Resolution and aspect are not touched, as their tables do not depend on the options.
void ImageSettingsPanel::setOptions(const ImageActionOptions &options, const QList<ImageOption> &outputFormats)
{
    setCountEntries(m_count, options.maxImagesPerRequest);
    m_quality->setItems(optionValues(options.qualities), optionLabels(options.qualities));
    m_background->setItems(optionValues(options.backgrounds), optionLabels(options.backgrounds));
    m_outputFormat->setItems(optionValues(outputFormats), optionLabels(outputFormats));
}

// The values are passed on unchecked: count, quality, background and file format go straight to
// their fields, and only resolution and aspect are looked up in their tables.
void ImageSettingsPanel::setValues(const ImageSettingsChoices &values)
{
    m_count->setValue(values.count);
    m_resolution->setValue(tableValue(imageResolutionTiers(), values.resolution));
    m_aspect->setValue(tableValue(imageAspectRatioOptions(), values.aspect));
    m_quality->setValue(values.quality);
    m_background->setValue(values.background);
    m_outputFormat->setValue(values.outputFormat);
}

} // namespace kavrel
