// The Info page: the workbook's name and place, Protect Workbook, and its document properties.

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::Id;
using platform::Rect;
using platform::Vec2;

namespace {

// One row of the property grid. The key does two jobs: it names the parameter sent to
// file.properties and becomes part of the field's widget id, so two rows must not share one.
struct DocProperty {
  std::string_view key, label, keytip;
  std::string model::DocProps::*field;
};
// The position in this table is also the index into state.properties, so that must hold at least
// these six entries, and reordering the rows changes which buffer a property uses.
constexpr DocProperty DOC_PROPERTIES[] = {
    {"title", "Title", "prop.title", &model::DocProps::title},
    {"subject", "Subject", "prop.subject", &model::DocProps::subject},
    {"author", "Author", "prop.author", &model::DocProps::author},
    {"company", "Company", "prop.company", &model::DocProps::company},
    {"keywords", "Keywords", "prop.keywords", &model::DocProps::keywords},
    {"description", "Description", "prop.description", &model::DocProps::description},
};
constexpr float INFO_LABEL_WIDTH = 110;

// Takes the same 110 x 24 slot in each row, whatever the text's length, which is what lines up the
// second column.
void info_grid_label(Area& row, std::string_view text, Color colour) {
  platform::Context& ctx = row.ctx();
  const Rect r = row.allocate({INFO_LABEL_WIDTH, 24});
  row.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, text, widgets::ui_family(ctx), 13, colour);
}

}  // namespace

// The "backstage_props" grid: Location, Sheets, and one field per property, written back through
// file.properties when a changed field loses the focus.
void document_properties_rows(UiApp& app, Area& grid, const engine::OpenWorkbook& book, Backstage& state) {
  platform::Context& ctx = grid.ctx();
  const BackstageColors c = backstage_colors(ctx);
  // Read for the sheet count before the property loop. Past that point a command may have
  // installed a new model, so later code goes through stored() instead.
  const model::Workbook& wb = *book.model;
  const Id grid_id = Id::fixed("backstage_props");
  // Takes the 24-high line and the 8 gap below it from the grid first, then lets `right` fill the
  // line from left to right.
  auto row = [&](auto&& right) {
    const Rect line = grid.allocate({grid.available_width(), 24});
    grid.space(8);
    Area cells = grid.child(line, widgets::Flow::LeftToRight, 18);
    cells.centre_cross = true;
    right(cells);
  };
  row([&](Area& cells) {
    info_grid_label(cells, widgets::tr(ctx, "Location"), c.secondary);
    const std::string_view place = book.path ? std::string_view(book.path->native()) : widgets::tr(ctx, "Not saved yet");
    const Rect r = cells.allocate({cells.available_width(), 24});
    cells.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, place, widgets::ui_family(ctx), 13, c.text);
  });
  row([&](Area& cells) {
    info_grid_label(cells, widgets::tr(ctx, "Sheets"), c.secondary);
    char digits[24];
    // Twenty digits and the terminator fit in 24 bytes, so n is the full length of the text.
    const int n = std::snprintf(digits, sizeof digits, "%zu", wb.sheets.size());
    const Rect r = cells.allocate({cells.available_width(), 24});
    cells.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, std::string_view(digits, std::size_t(n)),
                         widgets::ui_family(ctx), 13, c.text);
  });
  for (std::size_t i = 0; i < std::size(DOC_PROPERTIES); ++i) {
    const DocProperty& prop = DOC_PROPERTIES[i];
    // Read afresh at each use: the command below installs a new model.
    auto stored = [&]() -> const std::string& { return app.engine.active_book()->model->props.*prop.field; };
    std::string& buffer = state.properties[i];
    const Id field = grid_id.with("backstage_prop").with(prop.key);
    // The field lost the focus (since last frame or while drawn): a changed text is written back.
    auto write_back_on_focus_loss = [&] {
      // A field without a stored flag counts as unfocused, so its first frame can't be taken for a
      // loss of focus.
      const bool had_focus = ctx.memory().get<bool>(field.with("had_focus")).value_or(false);
      const bool focused = ctx.has_focus(field);
      // The new flag is stored before the command is sent. The second call in the same frame then
      // finds no change of focus and doesn't send the text twice.
      if (focused != had_focus) ctx.memory().set(field.with("had_focus"), focused);
      if (had_focus && !focused && buffer != stored()) {
        Json params = Json::object();
        params[std::string(prop.key)] = buffer;
        invoke_command(app, "file.properties", std::move(params));
      }
    };
    // Must come before the refresh on the next line: a field that lost the focus is already
    // unfocused there, and the refresh would replace the typed text with the stored one before it
    // was sent.
    write_back_on_focus_loss();
    // While the field has no focus its text follows the model, so a change made elsewhere shows
    // up, and a text the command did not take over is dropped.
    if (!ctx.has_focus(field) && buffer != stored()) buffer.assign(stored());  // in place: no new text a frame
    row([&](Area& cells) {
      info_grid_label(cells, widgets::tr(ctx, prop.label), c.secondary);
      (void)widgets::text_box(cells, field, buffer, 360);
      // The text box is the last thing in the row, so its left edge is 360 back from the right end
      // of the used area.
      const Rect used = cells.used();
      // Its key tip puts the keys in the field.
      if (backstage_keytip(cells, Rect{{used.max.x - 360, used.min.y}, used.max}, prop.keytip))
        ctx.request_focus(field);
    });
    // Catches a focus lost while the box was being drawn, without waiting for another frame.
    write_back_on_focus_loss();
  }
}

void show_info_page(UiApp& app, Area& page, Backstage& state, FrameRequests&) {
  platform::Context& ctx = page.ctx();
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) {
    backstage_note(page, widgets::tr(ctx, "No workbook is open."));
    return;
  }
  const BackstageColors c = backstage_colors(ctx);
  // Header: the workbook icon, the name and where it lives.
  {
    const Rect header = page.allocate({page.available_width(), 44});
    platform::Painter p = page.painter();
    icons::paint_icon(p, Rect{header.min, {header.min.x + 28, header.min.y + 28}}, icons::IconKind::Book, c.text);
    p.text({header.min.x + 38, header.min.y}, Anchor::LeftTop, engine::book_display_name(*book), widgets::ui_family(ctx, true), 16,
           c.text);
    const std::string_view place = book->path ? std::string_view(book->path->native()) : widgets::tr(ctx, "Not saved yet");
    p.text({header.min.x + 38, header.min.y + 24}, Anchor::LeftTop, place, widgets::ui_family(ctx), 12.5f, c.secondary);
  }
  page.space(18);
  // Protect Workbook: the tile and what it does.
  {
    const Rect line = page.allocate({page.available_width(), 88});
    Area row = page.child(line, widgets::Flow::LeftToRight, 12);
    const Response protect = backstage_tile_button(row, icons::IconKind::Lock, widgets::tr(ctx, "Protect Workbook"));
    // The key tip stands first because || would skip it on the frame of a click.
    if (backstage_keytip(row, protect.rect, "info.protect") || protect.clicked) toggle_workbook_protection(app);
    const Rect text = row.allocate({row.available_width(), 88});
    Area column = row.child(text, widgets::Flow::TopDown);
    column.space(14);
    const Rect heading = column.allocate({column.available_width(), 20});
    column.painter().text(heading.min, Anchor::LeftTop, widgets::tr(ctx, "Protect Workbook"), widgets::ui_family(ctx, true), 13.5f,
                          c.text);
    backstage_note(column, widgets::tr(ctx, book->model->protected_structure
                                                ? "Sheet structure is locked: sheets can't be added, moved, renamed or deleted."
                                                : "Lock the sheet structure so sheets can't be added, moved, renamed or deleted."));
  }
  page.space(22);
  backstage_section_heading(page, "Properties");
  document_properties_rows(app, page, *book, state);
}

}  // namespace quorvel::ui::backstage
