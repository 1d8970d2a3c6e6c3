#pragma once
// Axes: a box of data coordinates with its axes, ticks, grid, titles and artists.

#include "charts/plot/artists.h"
#include "charts/plot/axes_frame.h"
#include "charts/plot/legend.h"
#include "charts/plot/table.h"
#include "charts/plot/ticker.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace tavoline::plot {

enum class Side : unsigned char { Left, Right, Bottom, Top };
enum class TickDirection : unsigned char { Out, In, InOut };
enum class Which : unsigned char { Major, Minor, Both };
enum class AxisSel : unsigned char { X, Y, Both };

struct TickStyle {
    double length = 3.5;  // points
    double width = 0.8;  // points
    Color color = "black";
    TickDirection direction = TickDirection::Out;
    double pad = 3.5;  // points between tick and label
    double labelsize = kNaN;  // points; NaN: 10
    Color labelcolor = "black";
    double labelrotation = 0.0;  // degrees
};

struct GridStyle {
    bool visible = false;
    Color color = "#b0b0b0";
    double linewidth = 0.8;
    double alpha = kNaN;
    LineStyle linestyle = LineStyle::Solid;
    double zorder = 1.5;
    std::vector<QPointF> clip_polygon{};  // data coordinates; empty for none
};

struct AxisLabel {
    QString text{};
    Font font{};  // NaN size: 10
    Color color = "black";
    double labelpad = 4.0;  // points
};

// One axis (x or y) of an axes: where its ticks go, how they look, its label and its grid.
class Axis {
public:
    void set_major_locator(std::shared_ptr<const Locator> locator) { major_locator_ = std::move(locator); }
    void set_minor_locator(std::shared_ptr<const Locator> locator) { minor_locator_ = std::move(locator); }
    void set_major_formatter(std::shared_ptr<const Formatter> f) { major_formatter_ = std::move(f); }
    void set_minor_formatter(std::shared_ptr<const Formatter> f) { minor_formatter_ = std::move(f); }
    // Fixed ticks, with fixed labels when given.
    void set_ticks(std::vector<double> ticks, std::optional<QStringList> labels = std::nullopt, bool minor = false);
    const std::shared_ptr<const Locator>& major_locator() const { return major_locator_; }
    const std::shared_ptr<const Formatter>& major_formatter() const { return major_formatter_; }

    TickStyle& major() { return major_; }
    TickStyle& minor() { return minor_; }
    const TickStyle& major() const { return major_; }
    const TickStyle& minor() const { return minor_; }

    // Sides of the ticks and of their labels: Left/Bottom is side 1, Right/Top side 2.
    void set_ticks_position(Side side);  // ticks and labels on this side only
    void set_tick_sides(bool side1, bool side2) { tick1_ = side1; tick2_ = side2; }
    void set_label_sides(bool side1, bool side2) { label1_ = side1; label2_ = side2; }
    void set_label_position(Side side) { label_side2_ = side == Side::Right || side == Side::Top; }
    bool tick1() const { return tick1_; }
    bool tick2() const { return tick2_; }
    bool label1() const { return label1_; }
    bool label2() const { return label2_; }
    bool label_on_side2() const { return label_side2_; }

    AxisLabel& label() { return label_; }
    const AxisLabel& label() const { return label_; }
    GridStyle& grid(Which which = Which::Major) { return which == Which::Minor ? minor_grid_ : major_grid_; }
    const GridStyle& grid(Which which = Which::Major) const { return which == Which::Minor ? minor_grid_ : major_grid_; }

    // An invisible axis draws no ticks, tick labels or label (its grid stays).
    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    bool inverted() const { return inverted_; }
    void set_inverted(bool v) { inverted_ = v; }

private:
    friend class Axes;
    std::shared_ptr<const Locator> major_locator_;
    std::shared_ptr<const Locator> minor_locator_;
    std::shared_ptr<const Formatter> major_formatter_;
    std::shared_ptr<const Formatter> minor_formatter_;
    TickStyle major_;
    TickStyle minor_{.length = 2.0, .width = 0.6, .pad = 3.4};
    bool tick1_ = true, tick2_ = false, label1_ = true, label2_ = false;
    bool label_side2_ = false;
    AxisLabel label_;
    GridStyle major_grid_, minor_grid_;
    bool visible_ = true;
    bool inverted_ = false;
};

struct Spine {
    bool visible = true;
    Color color = "black";
    double linewidth = 0.8;  // points
};

struct TitleOptions {
    Font font{};  // NaN size: 12
    Color color = "black";
    double pad = 6.0;  // points above the axes' top decorations
    HAlign loc = HAlign::Center;
};

// A partial update of tick styles, as a chart states it ("ticks outward, labels of size 8").
struct TickParams {
    AxisSel axis = AxisSel::Both;
    Which which = Which::Major;
    std::optional<TickDirection> direction{};
    std::optional<double> length{}, width{}, pad{}, labelsize{}, labelrotation{};
    std::optional<Color> color{}, labelcolor{};
    std::optional<bool> left{}, right{}, bottom{}, top{};  // tick marks
    std::optional<bool> labelleft{}, labelright{}, labelbottom{}, labeltop{};
};

struct GridOptions {
    Which which = Which::Major;
    AxisSel axis = AxisSel::Both;
    std::optional<Color> color{};
    std::optional<double> linewidth{}, alpha{}, zorder{};
    std::optional<LineStyle> linestyle{};
};

struct BarOptions {
    double width = 0.8;  // one width for every bar
    std::vector<double> widths{};  // or one per bar
    double bottom = 0.0;
    std::vector<double> bottoms{};  // or one per bar (stacking)
    bool align_center = true;  // false: bars start at x
    Color color{};  // face; unset: the axes' next cycle colour
    std::vector<Color> colors{};  // or one per bar
    Color edgecolor{};
    double linewidth = 0.0;
    double alpha = kNaN;
    double zorder = 1.0;
    QString label{};  // shown by the first bar only
    QString gid{};
};

struct BarContainer {
    std::vector<Patch*> bars{};
};

struct BoxplotOptions {
    std::vector<double> positions{};  // default 1 … n
    double widths = 0.5;
    double whis = 1.5;  // whiskers reach the furthest values within whis × IQR of the box
    QStringList labels{};  // tick labels under the boxes; empty: the positions
    bool patch_artist = false;  // filled boxes
    Color box_facecolor = "white";
    Color box_edgecolor = "black";
    double box_alpha = kNaN;
    double box_linewidth = 1.0;
    Color median_color = "C1";
    double median_linewidth = 1.0;
    Color whisker_color = "black";
    LineStyle whisker_linestyle = LineStyle::Solid;
    double whisker_linewidth = 1.0;
    Marker flier_marker = Marker::Circle;
    double flier_size = 6.0;
    Color flier_edgecolor = "black";
    Color flier_facecolor = Color::none();
    double zorder = 2.0;
};

// Tukey statistics of one box: quartiles by linear interpolation, whiskers at the furthest
// values within whis × IQR of the box, the values beyond them as fliers.
struct BoxStats {
    double q1 = kNaN, median = kNaN, q3 = kNaN, whislo = kNaN, whishi = kNaN;
    std::vector<double> fliers{};
    std::size_t count = 0;  // finite values
};
BoxStats boxplot_stats(std::span<const double> values, double whis = 1.5);

struct BoxplotResult {
    std::vector<Patch*> boxes{};
    std::vector<Line2D*> medians{}, whiskers{}, caps{}, fliers{};
};

// A view of an axes: its limits (for polar axes x is theta, y is r).
// The zorders a render paints, [low, high): a render cut in two paints each half with one band.
struct ZBand {
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    bool contains(double z) const { return z >= low && z < high; }
};

struct View {
    double x0 = kNaN, x1 = kNaN, y0 = kNaN, y1 = kNaN;
    bool operator==(const View&) const = default;
};

class Axes {
public:
    virtual ~Axes();
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    Figure& figure() const { return *figure_; }
    virtual bool is_polar() const { return false; }

    // --- limits
    // Limits as given: a higher low limit reverses the axis. Turns autoscaling of that axis off.
    void set_xlim(double lo, double hi);
    void set_ylim(double lo, double hi);
    std::pair<double, double> xlim() const;
    std::pair<double, double> ylim() const;
    View view() const;
    void set_view(const View& v);
    // Autoscaling fits the limits to the data with the margins (a fraction of the data span on
    // each side, 0.05 by default), not passing the sticky edges of bars, images and meshes.
    void autoscale(bool enable = true, AxisSel axis = AxisSel::Both);
    bool autoscale_x() const;
    bool autoscale_y() const;
    void set_xmargin(double m);
    void set_ymargin(double m);
    void invert_xaxis();
    void invert_yaxis();
    // Called after set_xlim, set_ylim or set_view changed a limit; returns an id for removal.
    int add_limits_callback(std::function<void(Axes&)> callback);
    void remove_limits_callback(int id);

    // --- axes, ticks, labels, titles
    Axis& xaxis() { return xaxis_; }
    Axis& yaxis() { return yaxis_; }
    const Axis& xaxis() const { return xaxis_; }
    const Axis& yaxis() const { return yaxis_; }
    void set_xlabel(const QString& text, const Font& font = {}, Color color = "black");
    void set_ylabel(const QString& text, const Font& font = {}, Color color = "black");
    void set_title(const QString& text, const TitleOptions& options = {});
    const QString& title() const { return title_; }
    const TitleOptions& title_options() const { return title_options_; }
    void set_xticks(std::vector<double> ticks, std::optional<QStringList> labels = std::nullopt);
    void set_yticks(std::vector<double> ticks, std::optional<QStringList> labels = std::nullopt);
    void tick_params(const TickParams& params);
    void grid(bool on, const GridOptions& options = {});
    Spine& spine(Side side) { return spines_[static_cast<int>(side)]; }
    const Spine& spine(Side side) const { return spines_[static_cast<int>(side)]; }
    void set_facecolor(Color c) { facecolor_ = std::move(c); }
    const Color& facecolor() const { return facecolor_; }
    // Hides frame, ticks, labels, grid and background (a panel that only holds texts or a table).
    void set_axis_off();
    bool axis_on() const { return axis_on_; }
    void set_visible(bool v) { visible_ = v; }
    bool visible() const { return visible_; }

    // --- artists
    Line2D* plot(std::span<const double> x, std::span<const double> y, LineOptions options = {});
    Scatter* scatter(std::span<const double> x, std::span<const double> y, ScatterOptions options = {});
    Patch* fill(std::span<const double> x, std::span<const double> y, PatchOptions options = {});
    Patch* add_polygon(std::vector<QPointF> vertices, PatchOptions options = {});
    Patch* add_rectangle(QRectF rect, PatchOptions options = {}, Coords coords = Coords::Data);
    // The area between y1 and y2 over x, only where `where` is true (everywhere when empty);
    // NaN values split it into parts.
    Patch* fill_between(std::span<const double> x, std::span<const double> y1, std::span<const double> y2,
                        PatchOptions options = {}, const std::vector<bool>& where = {});
    Patch* fill_between(std::span<const double> x, std::span<const double> y1, double y2, PatchOptions options = {},
                        const std::vector<bool>& where = {});
    Patch* axhspan(double y0, double y1, PatchOptions options = {});
    Patch* axvspan(double x0, double x1, PatchOptions options = {});
    Line2D* axhline(double y, LineOptions options = {});
    Line2D* axvline(double x, LineOptions options = {});
    BarContainer bar(std::span<const double> x, std::span<const double> heights, BarOptions options = {});
    QuadMesh* pcolormesh(std::span<const double> x_edges, std::span<const double> y_edges,
                         std::span<const double> values, MeshOptions options = {});
    Image* imshow(std::span<const double> values, int rows, int cols, ImageOptions options = {});
    BoxplotResult boxplot(const std::vector<std::vector<double>>& data, const BoxplotOptions& options = {});
    Text* text(double x, double y, const QString& text, TextOptions options = {}, Coords coords = Coords::Data);
    // A text placed `offset` points from a data point.
    Text* annotate(const QString& text, QPointF xy, QPointF offset_pt, TextOptions options = {});
    // A legend of the labelled artists, in the order they were added.
    Legend* legend(const LegendOptions& options = {});
    Legend* legend(std::vector<LegendEntry> entries, const LegendOptions& options = {});
    Legend* current_legend() const { return legend_; }
    Table* table(TableOptions options);
    // Takes ownership of any artist.
    Artist* add_artist(std::unique_ptr<Artist> artist);

    std::vector<Artist*> artists() const;
    // Removes the artists for which pred is true; returns how many.
    std::size_t remove_if(const std::function<bool(const Artist&)>& pred);
    bool remove(const Artist* artist);
    // Removes every artist and resets limits, ticks, labels, title, grid and legend.
    void clear();

    // A second axes on the same box sharing this one's x axis, with its y axis on the right.
    Axes* twinx();
    // Shares the x limits with another axes (stacked charts).
    void share_x(Axes& other);

    // --- geometry, in figure pixels (origin at the top left, at the figure's dpi)
    // The axes box in figure fractions: left, bottom, width, height.
    QRectF position() const;
    void set_position(QRectF fraction_rect);
    QRectF pixel_rect() const;
    virtual QPointF data_to_pixel(QPointF data) const;
    // The data point under a pixel; none when the limits are degenerate.
    virtual std::optional<QPointF> pixel_to_data(QPointF pixel) const;
    virtual bool contains_pixel(QPointF pixel) const;

    // Internals.
    virtual detail::AxesFrame frame() const;
    // The axes background belongs to the band that starts at -HUGE_VAL.
    void draw(detail::RenderContext& ctx, bool animated_only, const ZBand& band = {}) const;
    // The box of the axes with its decorations (tick labels, axis labels, title), figure pixels.
    QRectF decorations_px(detail::RenderContext& ctx) const;
    Color next_cycle_color();

protected:
    friend class Figure;
    struct DrawItem {
        double z{};
        std::function<void()> draw;
    };
    struct TickSet {
        std::vector<double> major{}, minor{};
        QStringList major_labels{}, minor_labels{};
        QString offset{};
    };
    struct Decor;
    explicit Axes(Figure* figure);
    virtual void reset_axes();
    // Grid, ticks and frame as draw items; the texts of the decorations go to decor.
    virtual void collect_decor(detail::RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const;
    virtual void draw_background(detail::RenderContext& ctx) const;
    TickSet ticks(const Axis& axis, bool x_axis, const detail::AxesFrame& f) const;
    // Grid, ticks and frame (items may be null when only measuring), then the title.
    void layout_decor(detail::RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const;
    std::pair<double, double> auto_limits(bool x_axis) const;
    void notify_limits();
    template <class T>
    T* adopt(std::unique_ptr<T> artist) {
        T* raw = artist.get();
        add_artist(std::move(artist));
        return raw;
    }

    Figure* figure_;
    struct Limits {
        double lo = 0.0, hi = 1.0;
        bool autoscale = true;
        double margin = 0.05;
        std::vector<const Axes*> members{};  // the axes sharing these limits
    };
    std::shared_ptr<Limits> xlim_, ylim_;
    Axis xaxis_, yaxis_;
    Spine spines_[4];
    Color facecolor_ = "white";
    QString title_;
    TitleOptions title_options_;
    bool axis_on_ = true;
    bool visible_ = true;
    bool draw_background_ = true;
    std::vector<std::unique_ptr<Artist>> artists_;
    Legend* legend_ = nullptr;
    int cycle_ = 0;
    std::map<int, std::function<void(Axes&)>> callbacks_;
    int next_callback_ = 0;
    Axes* twin_of_ = nullptr;
};

// Polar axes: x is the angle theta in radians, y the radius r. Drawn as the largest circle
// that fits the axes box; the outer circle takes the style of spine(Side::Left), the angle
// labels that of xaxis().major(), the radius labels that of yaxis().major().
class PolarAxes : public Axes {
public:
    bool is_polar() const override { return true; }

    // Where theta = 0 points ("N", "E", "S", "W") plus an offset in degrees.
    void set_theta_zero_location(QStringView where, double offset_deg = 0.0);
    void set_theta_offset(double radians) { theta_offset_ = radians; }
    // 1: counter-clockwise, -1: clockwise.
    void set_theta_direction(int direction) { theta_direction_ = direction < 0 ? -1 : 1; }
    double theta_offset() const { return theta_offset_; }
    int theta_direction() const { return theta_direction_; }
    void set_rlim(double rmin, double rmax) { set_ylim(rmin, rmax); }
    double rmax() const { return ylim().second; }
    // Angular grid lines at these angles (degrees) with these labels (none when empty).
    void set_thetagrids(std::vector<double> angles_deg, QStringList labels = {});
    // Radial grid circles and their labels, drawn along the angle rlabel_position (degrees).
    void set_rgrids(std::vector<double> radii, std::optional<QStringList> labels = std::nullopt);
    void set_rlabel_position(double degrees) { rlabel_position_deg_ = degrees; }

    QPointF data_to_pixel(QPointF data) const override;
    // theta in [0, 2π) and r; none outside the circle is not tested (callers use contains_pixel).
    std::optional<QPointF> pixel_to_data(QPointF pixel) const override;
    bool contains_pixel(QPointF pixel) const override;
    // The circle of the axes in figure pixels: centre and radius.
    QPointF centre_px() const;
    double radius_px() const;

    detail::AxesFrame frame() const override;

protected:
    friend class Figure;
    explicit PolarAxes(Figure* figure);
    void reset_axes() override;
    void collect_decor(detail::RenderContext& ctx, std::vector<DrawItem>* items, Decor& decor) const override;
    void draw_background(detail::RenderContext& ctx) const override;

private:
    double theta_offset_ = 0.0;
    int theta_direction_ = 1;
    double rlabel_position_deg_ = 22.5;
};

}  // namespace tavoline::plot
