/*
 * Puts HTML and plain text on the X11 clipboard and reads them back, over connections separate
 * from the rest of the program. Writing hands an offer to an owner thread, which claims the
 * selection and then answers other clients' requests from memory, in pieces when the data is
 * large. Reading runs on the caller's thread with a second connection, and takes a shortcut
 * through the owner's memory when the selection is ours. Both sides are set up on first use and
 * torn down by the destructor. The owner's lock guards what passes between the caller and the
 * thread.
 */
#include "apps/quorvel/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "core/text.hpp"
#include "core/text.hpp"

namespace quorvel::app {

namespace {

using Clock = std::chrono::steady_clock;
// This bounds each single wait of a read, not the whole read: a transfer in pieces gets a fresh
// second for every piece.
constexpr auto SILENCE_LIMIT = std::chrono::seconds(1);

struct Atoms {
  Atom clipboard = None;
  Atom targets = None;
  Atom utf8 = None;
  Atom html = None;
  Atom incr = None;
  Atom property = None;  // where a read asks the owner to put the data
};

// The names stand in the order of the fields of Atoms, which the return fills by position; change
// both together. False makes the server create an atom that does not exist yet.
Atoms intern_atoms(Display* d) {
  const char* names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "text/html", "INCR", "QUORVEL_CLIPBOARD"};
  Atom atoms[6] = {};
  XInternAtoms(d, const_cast<char**>(names), 6, False, atoms);
  return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

// Errors on our own connections (a requestor window that went away mid-transfer) are expected and
// dropped; any other connection's errors go to the handler that was there before.
std::mutex error_lock;
std::vector<Display*> our_displays;
XErrorHandler previous_handler = nullptr;

// Xlib's default handler ends the process on an error, so a requestor that vanished would take the
// program down without this. The lock is released before the previous handler is called.
int on_x_error(Display* d, XErrorEvent* e) {
  {
    const std::lock_guard<std::mutex> guard(error_lock);
    if (std::find(our_displays.begin(), our_displays.end(), d) != our_displays.end()) return 0;
  }
  return previous_handler != nullptr ? previous_handler(d, e) : 0;
}

Display* open_display(const std::optional<std::string>& name) {
  // The handler is installed once per process; a second installation would save on_x_error as its
  // own predecessor and make it call itself without end.
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    previous_handler = XSetErrorHandler(on_x_error);
  });
  Display* d = XOpenDisplay(name ? name->c_str() : nullptr);
  if (d != nullptr) {
    const std::lock_guard<std::mutex> guard(error_lock);
    our_displays.push_back(d);
  }
  return d;
}

void close_display(Display* d) {
  {
    const std::lock_guard<std::mutex> guard(error_lock);
    // The pointer leaves the list before its memory is freed, so a later connection at the same
    // address is not taken for ours.
    our_displays.erase(std::remove(our_displays.begin(), our_displays.end(), d), our_displays.end());
  }
  XCloseDisplay(d);
}

Window make_window(Display* d) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // The window is never mapped; it serves as an address for selections and properties. Property
  // events must be selected, or a read in pieces would never see the next one arrive.
  XSelectInput(d, w, PropertyChangeMask);
  return w;
}

// Waits for an event that `wanted` accepts, at most `limit`; other events are dropped.
template <class Wanted>
bool wait_event(Display* d, XEvent& out, Clock::duration limit, Wanted wanted) {
  // The deadline is fixed up front, so a stream of unwanted events cannot stretch the wait.
  const auto deadline = Clock::now() + limit;
  while (true) {
    // Xlib may already have moved events from the socket into its own queue, where poll does not
    // see them; the queue is emptied before each sleep.
    while (XPending(d) > 0) {
      XNextEvent(d, &out);
      if (wanted(out)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

struct PropertyBytes {
  Atom type = None;
  int format = 0;
  std::string bytes;
  bool too_big = false;
};

PropertyBytes take_property(Display* d, Window w, Atom property) {
  PropertyBytes out;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 4-byte units, and the extra one lets an oversized value show itself: a limit
  // of 100 bytes would ask for 26 units, or 104 bytes. True deletes the property once it has been
  // read to its end, which in a transfer by pieces also tells the owner to send the next.
  const long units = static_cast<long>(CLIPBOARD_READ_LIMIT / 4 + 1);
  if (XGetWindowProperty(d, w, property, 0, units, True, AnyPropertyType, &type, &format, &items, &after, &data) !=
      Success) {
    return out;
  }
  out.type = type;
  out.format = format;
  if (data != nullptr) {
    // Xlib hands over items of format 32 as longs, whatever their size on the wire: with 8-byte
    // longs, three atoms take 24 bytes here.
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    out.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
    XFree(data);
  }
  out.too_big = after > 0 || out.bytes.size() > CLIPBOARD_READ_LIMIT;
  return out;
}

bool decode_utf16(std::string_view bytes, bool little_endian, std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return false;
      const char16_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // For example D83D DE00: 0x3D shifted by 10 is 0xF400, the low half adds 0x200, and with
      // 0x10000 the result is U+1F600. A half without its partner makes the whole text fail.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    core::append_utf8(out, c);
  }
  return true;
}

}  // namespace

std::string html_clipboard_page(std::string_view html) {
  std::string page = "<html>\r\n<body>\r\n<!--StartFragment-->\r\n";
  page += html;
  page += "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
  return page;
}

std::optional<std::string> html_bytes_as_text(std::string_view bytes) {
  // A byte order mark selects UTF-16 and its byte order, FF FE being little-endian; the mark
  // itself is not decoded. Without one the bytes must be UTF-8.
  if (bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
    std::string text;
    if (!decode_utf16(bytes.substr(2), bytes[0] == '\xFF', text)) return std::nullopt;
    return text;
  }
  if (!core::is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

// The selection owner: its own connection, window and thread.
struct X11Clipboard::Owner {
  // The data is shared, not copied: a transfer under way keeps its old text alive after a new
  // write or the loss of the selection replaces `current`.
  struct Offer {
    std::shared_ptr<const std::string> page;
    std::shared_ptr<const std::string> text;
  };
  // A transfer in pieces to one requestor's property.
  struct Transfer {
    std::shared_ptr<const std::string> data;
    Atom type = None;
    std::size_t offset = 0;
    Clock::time_point last;
  };

  Display* dpy = nullptr;
  Window win = None;
  Atoms atoms;
  std::size_t chunk = 0;
  // A pipe polled beside the X connection, so that a write or the destructor can interrupt a
  // thread sleeping in poll.
  int wake[2] = {-1, -1};
  std::thread thread;

  // Guards request, reply, current, owned and stop. The connection and the transfers are used by
  // the thread without it.
  std::mutex lock;
  std::condition_variable answered;
  std::optional<Offer> request;                   // a write waiting for the thread
  // The outer optional is empty while there is no answer yet; the inner one is empty on success
  // and holds the error text on failure.
  std::optional<std::optional<std::string>> reply;  // its outcome
  Offer current;                                  // what we serve while we own the selection
  bool owned = false;
  bool stop = false;

  std::map<std::pair<Window, Atom>, Transfer> transfers;  // the thread's own

  void wake_up() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
  }

  void run() {
    core::set_thread_name("quorvel-clipboard");
    core::run_reporting_failures([&] { loop(); });
  }

  void loop() {
    while (true) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (stop) return;
        if (request) {
          Offer offer = std::move(*request);
          request.reset();
          guard.unlock();
          XSetSelectionOwner(dpy, atoms.clipboard, win, CurrentTime);
          // XSetSelectionOwner does not report failure, so the server is asked who owns the
          // selection now.
          const bool ours = XGetSelectionOwner(dpy, atoms.clipboard) == win;
          guard.lock();
          if (ours) {
            current = std::move(offer);
            owned = true;
            reply = std::optional<std::string>();
          } else {
            reply = std::optional<std::string>(std::string(CLIPBOARD_HELD));
          }
          answered.notify_all();
        }
      }
      // The calls above can leave events in Xlib's queue, and poll would sleep over them; they are
      // handled before it.
      while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        handle(event);
      }
      const auto now = Clock::now();
      // A requestor that stops deleting its property would hold its data for good, so a transfer
      // idle for more than 10 seconds is dropped. While transfers remain, poll wakes at least once
      // a second for this check; otherwise it sleeps until something arrives.
      std::erase_if(transfers, [&](const auto& t) { return now - t.second.last > std::chrono::seconds(10); });
      pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake[0], POLLIN, 0}};
      ::poll(fds, 2, transfers.empty() ? -1 : 1000);
      if (fds[1].revents != 0) {
        char buffer[64];
        while (::read(wake[0], buffer, sizeof buffer) > 0) {
        }
      }
    }
  }

  void handle(XEvent& event) {
    if (event.type == SelectionRequest) {
      serve(event.xselectionrequest);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) {
      const std::lock_guard<std::mutex> guard(lock);
      owned = false;
      current = {};
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      // The requestor deletes the property when it has taken a piece, which is the signal for the
      // next one.
      continue_transfer(event.xproperty.window, event.xproperty.atom);
    }
  }

  void serve(const XSelectionRequestEvent& r) {
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = r.display;
    notify.requestor = r.requestor;
    notify.selection = r.selection;
    notify.target = r.target;
    notify.time = r.time;
    // None means refusal. It stays so for another selection, an unknown target or when we no
    // longer own the clipboard, and the notification is still sent so that the requestor does not
    // wait in vain.
    notify.property = None;
    // Old clients may name no property; by the X convention the target's atom then serves as one.
    const Atom property = r.property != None ? r.property : r.target;
    Offer offer;
    bool ours = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      offer = current;
      ours = owned;
    }
    if (r.selection == atoms.clipboard && ours) {
      if (r.target == atoms.targets) {
        const Atom list[] = {atoms.targets, atoms.utf8, atoms.html};
        XChangeProperty(dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 3);
        notify.property = property;
      } else if ((r.target == atoms.utf8 && offer.text) || (r.target == atoms.html && offer.page)) {
        const auto& data = r.target == atoms.utf8 ? offer.text : offer.page;
        if (data->size() > chunk) {
          // This must come before the INCR property is written, or the requestor's first deletion
          // could pass unseen and the transfer would never start.
          XSelectInput(dpy, r.requestor, PropertyChangeMask);
          // The INCR property holds the total size, as a long because its format is 32. No data
          // goes out yet.
          const long size = static_cast<long>(data->size());
          XChangeProperty(dpy, r.requestor, property, atoms.incr, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          transfers[{r.requestor, property}] = Transfer{data, r.target, 0, Clock::now()};
        } else {
          XChangeProperty(dpy, r.requestor, property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        }
        notify.property = property;
      }
    }
    XSendEvent(dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
    XFlush(dpy);
  }

  void continue_transfer(Window requestor, Atom property) {
    const auto it = transfers.find({requestor, property});
    if (it == transfers.end()) return;
    Transfer& t = it->second;
    // With a chunk of 261884, a text of 600000 bytes goes as 261884, 261884, 76232 and then 0
    // bytes. That last empty piece tells the requestor that the data is complete.
    const std::size_t n = std::min(chunk, t.data->size() - t.offset);
    XChangeProperty(dpy, requestor, property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), static_cast<int>(n));
    XFlush(dpy);
    t.offset += n;
    t.last = Clock::now();
    if (n == 0) transfers.erase(it);  // the empty piece ends it
  }
};

struct X11Clipboard::Reader {
  Display* dpy = nullptr;
  Window win = None;
  Atoms atoms;
};

X11Clipboard::X11Clipboard(std::optional<std::string> display) : display_(std::move(display)) {}

// The thread has to be joined before its window, connection and pipe are closed, since it uses
// them until its loop sees `stop`.
X11Clipboard::~X11Clipboard() {
  if (owner_) {
    {
      const std::lock_guard<std::mutex> guard(owner_->lock);
      owner_->stop = true;
    }
    owner_->wake_up();
    if (owner_->thread.joinable()) owner_->thread.join();
    XDestroyWindow(owner_->dpy, owner_->win);
    close_display(owner_->dpy);
    ::close(owner_->wake[0]);
    ::close(owner_->wake[1]);
  }
  if (reader_) {
    XDestroyWindow(reader_->dpy, reader_->win);
    close_display(reader_->dpy);
  }
}

// Gives nothing on success, else one of the clipboard error texts. The caller waits until the
// thread has claimed the selection or the time runs out.
std::optional<std::string> X11Clipboard::write(std::string_view html, std::string_view text) {
  if (!core::is_valid_utf8(html) || !core::is_valid_utf8(text)) return std::string(CLIPBOARD_CONVERSION);
  if (!owner_) {
    Display* d = open_display(display_);
    if (d == nullptr) return std::string(CLIPBOARD_UNSUPPORTED);
    auto owner = std::make_unique<Owner>();
    owner->dpy = d;
    owner->win = make_window(d);
    owner->atoms = intern_atoms(d);
    // Data above the basic request size goes in pieces.
    owner->chunk = std::min<std::size_t>(static_cast<std::size_t>(XMaxRequestSize(d)) * 4 - 256, 256 * 1024);
    if (::pipe2(owner->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      XDestroyWindow(d, owner->win);
      close_display(d);
      return std::string(CLIPBOARD_UNKNOWN) + std::strerror(errno);
    }
    XFlush(d);
    // The thread keeps the plain pointer; moving the unique_ptr into owner_ does not move the
    // Owner itself.
    Owner* raw = owner.get();
    owner->thread = std::thread([raw] { raw->run(); });
    owner_ = std::move(owner);
  }
  std::unique_lock<std::mutex> guard(owner_->lock);
  owner_->request = Owner::Offer{std::make_shared<const std::string>(html_clipboard_page(html)),
                                 std::make_shared<const std::string>(text)};
  // Cleared under the same lock that sets the request, so the outcome of an earlier write is not
  // taken for this one's.
  owner_->reply.reset();
  guard.unlock();
  owner_->wake_up();
  guard.lock();
  if (!owner_->answered.wait_for(guard, std::chrono::seconds(5), [&] { return owner_->reply.has_value(); })) {
    // A request the thread has not picked up is withdrawn, so it does not claim the clipboard
    // after the caller was told of a failure.
    owner_->request.reset();
    return std::string(CLIPBOARD_UNKNOWN) + "the clipboard owner did not answer";
  }
  return *owner_->reply;
}

std::optional<std::string> X11Clipboard::read_html() { return read(true); }
std::optional<std::string> X11Clipboard::read_text() { return read(false); }

std::optional<std::string> X11Clipboard::read(bool html) {
  // A read that starts while another is under way gives nothing, as both would use the same window
  // and property. Release clears the flag on every way out.
  if (in_use_) return std::nullopt;
  in_use_ = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{in_use_};

  if (!reader_) {
    Display* d = open_display(display_);
    if (d == nullptr) return std::nullopt;
    auto reader = std::make_unique<Reader>();
    reader->dpy = d;
    reader->win = make_window(d);
    reader->atoms = intern_atoms(d);
    reader_ = std::move(reader);
  }
  Display* d = reader_->dpy;
  const Atoms& a = reader_->atoms;

  // Our own selection comes from memory: asking ourselves over X would wait on ourselves.
  if (owner_ && XGetSelectionOwner(d, a.clipboard) == owner_->win) {
    const std::lock_guard<std::mutex> guard(owner_->lock);
    if (!owner_->owned) return std::nullopt;
    const auto& data = html ? owner_->current.page : owner_->current.text;
    if (!data) return std::nullopt;
    return *data;
  }

  // Events left from an earlier, abandoned read are of no use.
  XDeleteProperty(d, reader_->win, a.property);
  // The round trip brings in whatever the server had already sent, so the loop below removes it
  // all before the new request is made.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent stale;
    XNextEvent(d, &stale);
  }
  const Atom target = html ? a.html : a.utf8;
  XConvertSelection(d, a.clipboard, target, a.property, reader_->win, CurrentTime);
  XFlush(d);
  XEvent event;
  if (!wait_event(d, event, SILENCE_LIMIT, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == reader_->win;
      })) {
    return std::nullopt;
  }
  // The owner refused the target, or there is no owner.
  if (event.xselection.property == None) return std::nullopt;

  PropertyBytes first = take_property(d, reader_->win, a.property);
  std::string bytes;
  if (first.type == a.incr) {
    // Deleting the INCR property (done above) asks for the first piece; an empty piece ends it.
    XFlush(d);
    while (true) {
      // Our own deletions raise PropertyNotify on this window too, so the state has to be checked:
      // a new value is a piece, a deletion is not.
      if (!wait_event(d, event, SILENCE_LIMIT, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == reader_->win &&
                   e.xproperty.atom == a.property && e.xproperty.state == PropertyNewValue;
          })) {
        return std::nullopt;
      }
      PropertyBytes piece = take_property(d, reader_->win, a.property);
      XFlush(d);
      if (piece.too_big || piece.format != 8) return std::nullopt;
      if (piece.bytes.empty()) break;
      // Checked before appending, so the pieces together keep to the same limit as a value sent
      // whole.
      if (bytes.size() + piece.bytes.size() > CLIPBOARD_READ_LIMIT) return std::nullopt;
      bytes += piece.bytes;
    }
  } else {
    // A property that is missing or could not be read has format 0 and is turned away here as
    // well.
    if (first.too_big || first.format != 8) return std::nullopt;
    bytes = std::move(first.bytes);
  }
  // HTML may come as UTF-16 from some programs and is converted; plain text was asked for as
  // UTF8_STRING and must be valid as it is.
  if (html) return html_bytes_as_text(bytes);
  if (!core::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace quorvel::app
