#pragma once
// A figure: a page of given size in inches at a resolution, holding axes and figure texts.
// It paints through QPainter onto any device (a QImage, a QPdfWriter page, a widget) on any
// thread; no widget is involved.

#include "charts/plot/axes.h"
#include "charts/plot/colorbar.h"

#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

namespace tavoline::plot {

// Margins of the subplot grid as figure fractions, and the gaps between subplots as fractions
// of the mean subplot width (wspace) and height (hspace).
struct SubplotParams {
    double left = 0.125, bottom = 0.11, right = 0.9, top = 0.88, wspace = 0.2, hspace = 0.2;
    bool operator==(const SubplotParams&) const = default;
};

// A cell range of a grid of subplots.
struct GridSlot {
    int nrows = 1, ncols = 1;
    int row = 0, col = 0;  // from the top left
    int rowspan = 1, colspan = 1;
    std::vector<double> width_ratios{}, height_ratios{};  // empty: equal
};

struct SubplotsOptions {
    std::vector<double> width_ratios{}, height_ratios{};
    bool sharex = false;
    bool polar = false;
};

// Where a render is cut in two: the lower half is what the figure paints before the artists of
// `axes` from `zorder` up, the upper half the rest. Painting the lower half and then the upper
// half over it gives the whole render's pixels, so a lower half that has not changed can be kept
// as an image. With an axes not in the figure the lower half is the whole render.
struct RenderCut {
    const Axes* axes = nullptr;
    double zorder = 0.0;
};

class Figure {
public:
    explicit Figure(double width_in = 6.4, double height_in = 4.8, double dpi = 100.0);
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    double dpi() const { return dpi_; }
    void set_dpi(double dpi);
    QSizeF size_inches() const { return size_in_; }
    void set_size_inches(double width_in, double height_in);
    // width_in × dpi by height_in × dpi
    QSizeF pixel_size() const;
    // Points to figure pixels.
    double px(double points) const { return points * dpi_ / 72.0; }
    void set_facecolor(Color c) { facecolor_ = std::move(c); }
    const Color& facecolor() const { return facecolor_; }

    // Subplot `index` (1-based, row by row) of an nrows × ncols grid.
    Axes* add_subplot(int nrows, int ncols, int index);
    Axes* add_subplot(const GridSlot& slot);
    PolarAxes* add_polar_subplot(int nrows, int ncols, int index);
    // nrows × ncols subplots, row by row.
    std::vector<Axes*> subplots(int nrows, int ncols, const SubplotsOptions& options = {});
    // An axes at a fixed box (left, bottom, width, height in figure fractions).
    Axes* add_axes(QRectF rect);
    PolarAxes* add_polar_axes(QRectF rect);
    std::vector<Axes*> axes() const;
    void delaxes(Axes* axes);
    // Removes every axes, colour bar, text and legend.
    void clear();

    const SubplotParams& subplot_params() const { return params_; }
    void set_subplot_params(const SubplotParams& params) { params_ = params; }
    void subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                         std::optional<double> top, std::optional<double> wspace = std::nullopt,
                         std::optional<double> hspace = std::nullopt);
    // Sets the subplot parameters so that the decorations of the grid subplots fit the figure
    // with `pad` (in units of the default font size) around them and between neighbours, below
    // the super-title. Axes at fixed boxes are left as they are.
    void tight_layout(double pad = 1.08, std::optional<double> h_pad = std::nullopt,
                      std::optional<double> w_pad = std::nullopt);

    Text* text(double x, double y, const QString& text, TextOptions options = {});
    // A centred title at the top (y 0.98, 12 points, aligned at its top unless given).
    Text* suptitle(const QString& text, TextOptions options = {}, double y = 0.98);
    Legend* legend(std::vector<LegendEntry> entries, LegendOptions options = {});
    // A colour bar taking space from `parent` (see ColorbarOptions).
    Colorbar* colorbar(const ColorMapping& mapping, Axes* parent, const ColorbarOptions& options = {});
    // A colour bar filling the axes `cax`.
    Colorbar* colorbar_in(const ColorMapping& mapping, Axes* cax, const ColorbarOptions& options = {});
    std::vector<Artist*> artists() const;
    std::size_t remove_if(const std::function<bool(const Artist&)>& pred);
    std::vector<Colorbar*> colorbars() const;
    // Removes the colour bars that take space from `parent` (or from the axes it is a twin of);
    // returns how many.
    std::size_t remove_colorbars(const Axes& parent);

    // The axes under a pixel: the one drawn last (a twin over its parent).
    Axes* axes_at(QPointF pixel) const;

    // Paints the figure scaled into `target` (in the painter's coordinates), animated artists
    // left out. Figure pixels map to target pixels by target.width() / pixel_size().width().
    void render(QPainter& painter, const QRectF& target) const;
    // Paints only the animated artists, each in its axes and clip, as render would place them;
    // with `extents`, also gives what animated_extents would, from the same pass.
    void render_animated(QPainter& painter, const QRectF& target, std::vector<QRectF>* extents = nullptr) const;
    // render cut in two (see RenderCut); lower then upper gives render's pixels.
    void render_lower(QPainter& painter, const QRectF& target, const RenderCut& cut) const;
    void render_upper(QPainter& painter, const QRectF& target, const RenderCut& cut) const;
    // The box of everything drawn, in figure pixels (it may reach beyond the figure).
    QRectF content_bounds() const;
    // The framed texts, legends and tables as the figure lays them out now (animated artists
    // left out), in drawing order.
    std::vector<FramedBox> framed_boxes() const;
    // The boxes of the visible animated artists' elements, in figure pixels: what a repaint of
    // the overlay alone must cover. A crosshair gives two thin boxes, not the axes between them.
    std::vector<QRectF> animated_extents() const;
    // The box a text, legend or table takes as the figure lays it out now, in figure pixels;
    // empty for an artist that takes none. `axes`: the axes the artist is drawn in, if any.
    QRectF text_extent_px(const Artist& artist, const Axes* axes = nullptr) const;
    // The ticks, tick labels and axis titles around `axes` as laid out now, in figure pixels.
    QRectF decorations_px(const Axes& axes) const;

    // Internals.
    void render_to(detail::RenderContext& ctx) const;
    void render_animated_to(detail::RenderContext& ctx) const;
    QRectF axes_rect_px(const Axes& axes) const;
    QRectF axes_fraction_rect(const Axes& axes) const;
    void set_axes_rect(const Axes& axes, QRectF fraction_rect);
    Axes* twin_of(Axes* parent);

private:
    struct Placement;
    template <class A>
    A* make_axes(Placement placement);
    std::size_t index_of(const Axes& axes) const;
    QRectF base_box(const Placement& p) const;
    QRectF box_of(const Axes& axes) const;
    void configure_colorbar(Axes& cax, const ColorMapping& mapping, const ColorbarOptions& options);
    enum class Half : unsigned char { Whole, Lower, Upper };
    void draw_all(detail::RenderContext& ctx, bool animated_only, Half half = Half::Whole, const RenderCut& cut = {}) const;
    // Paints the figure (or a half of it), or only its animated artists, scaled into `target`.
    void paint_into(QPainter& painter, const QRectF& target, bool animated, Half half = Half::Whole,
                    const RenderCut& cut = {}, std::vector<QRectF>* extents = nullptr) const;

    QSizeF size_in_;
    double dpi_;
    Color facecolor_ = "white";
    SubplotParams params_;
    std::vector<std::unique_ptr<Axes>> axes_;
    std::vector<Placement> placements_;  // parallel to axes_
    std::vector<std::unique_ptr<Colorbar>> colorbars_;
    std::vector<std::unique_ptr<Artist>> artists_;
    Text* suptitle_ = nullptr;
};

}  // namespace tavoline::plot
