// The X11 drag source against a target played by the test on a private X server: the
// messages it sends, what it serves on a drop, and how it ends when the target refuses.

#include "platform/ui/xdnd_source.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "x_session.hpp"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vemo::e2e {
namespace {

using namespace std::chrono_literals;
using vemo_ui::xdnd::Source;

// Each URI ends with CRLF, and the relative path is left out of the URI list. The plain list joins
// paths with LF and has no final LF.
TEST(XdndPayload, FileUrisAndPlainPaths) {
  const std::vector<std::filesystem::path> paths{"/tmp/a b/#1%.txt", "/srv/caf\xc3\xa9", "/x/\xff", "relative"};
  EXPECT_EQ(vemo_ui::xdnd::uri_list(paths),
            "file:///tmp/a%20b/%231%25.txt\r\nfile:///srv/caf%C3%A9\r\nfile:///x/%FF\r\n");
  EXPECT_EQ(vemo_ui::xdnd::plain_list({"/tmp/a b", "/srv/c"}), "/tmp/a b\n/srv/c");
}

// A window of the test's own connection that takes drags (XdndAware 5).
struct Target {
  // The test's own Xlib connection, separate from the one the Source opens itself.
  Display* display = nullptr;
  Window window = None;
  // With only_if_exists False, the atom is created when it does not yet exist.
  Atom atom(const char* name) const { return XInternAtom(display, name, False); }

  Window make_window(int x, int y, int w, int h) const {
    XSetWindowAttributes attributes{};
    // override_redirect places the window exactly at the given position without any window
    // manager.
    attributes.override_redirect = True;
    const Window win = XCreateWindow(display, DefaultRootWindow(display), x, y, w, h, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attributes);
    // Xlib format-32 property data is an array of long, so the version is passed as a long.
    const long version = 5;
    XChangeProperty(display, win, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSelectInput(display, win, PropertyChangeMask);
    XMapWindow(display, win);
    // XSync makes the window exist on the server before the Source looks for windows under the
    // pointer.
    XSync(display, False);
    return win;
  }

  // The next event for the test's windows, pumping the source meanwhile.
  std::optional<XEvent> next(Source& source, int type) const {
    // The Source works on its own connection, so it must be pumped to send messages and read
    // replies. Tries up to 400 rounds 5 ms apart, and discards events of other types.
    for (int i = 0; i < 400; ++i) {
      source.pump();
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == type) return event;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  // Sends the reply to the source's window. l[0] names the target window, l[1] carries the accept
  // or success flag, l[4] carries the action atom, and l[2] and l[3] stay zero from the value
  // initialisation.
  void reply(Window to, const char* type, long l1, long l2 = 0) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[4] = l2;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
  }
};

TEST(XdndSource, DropsOnAWindowThatAcceptsAndLeavesOneThatRefuses) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  auto server = XServer::start();
  ASSERT_TRUE(server) << "Xvfb did not start";
  Target t;
  t.display = XOpenDisplay(server->display().c_str());
  ASSERT_NE(t.display, nullptr);
  // `own` stands in for the window the drag starts in. The target's window lies at 300..500 on
  // both axes.
  const Window own = t.make_window(0, 0, 200, 200);
  t.window = t.make_window(300, 300, 200, 200);

  // The same drag runs twice, each time with a fresh Source: once against an accepting target and
  // once against a refusing one.
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepting target" : "refusing target");
    auto source = Source::open(server->display().c_str(), own);
    ASSERT_TRUE(source);
    source->arm({"/tmp/a b.txt"});
    EXPECT_TRUE(source->busy());
    // Over the window the drag started in, nothing is said to anyone.
    source->pointer_at(50, 50);
    EXPECT_FALSE(source->over_other_window());
    source->pointer_at(350, 360);
    EXPECT_TRUE(source->over_other_window());

    auto enter = t.next(*source, ClientMessage);
    ASSERT_TRUE(enter);
    ASSERT_EQ(enter->xclient.message_type, t.atom("XdndEnter"));
    // The source's window is taken from l[0], and every reply goes there. The top byte of l[1] is
    // the protocol version, and l[2] is the first offered type.
    const Window from = static_cast<Window>(enter->xclient.data.l[0]);
    EXPECT_EQ(enter->xclient.data.l[1] >> 24, 5);
    EXPECT_EQ(static_cast<Atom>(enter->xclient.data.l[2]), t.atom("text/uri-list"));
    auto position = t.next(*source, ClientMessage);
    ASSERT_TRUE(position);
    ASSERT_EQ(position->xclient.message_type, t.atom("XdndPosition"));
    // The position packs x into the high 16 bits and y into the low ones: (350 << 16) | 360.
    EXPECT_EQ(position->xclient.data.l[2], (350L << 16) | 360);
    // Positions wait for the answer to the last one.
    source->pointer_at(352, 362);
    t.reply(from, "XdndStatus", accept ? 1 : 0, static_cast<long>(t.atom("XdndActionCopy")));
    // Only after the status reply does the pending move to 352, 362 arrive.
    position = t.next(*source, ClientMessage);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->xclient.data.l[2], (352L << 16) | 362);
    t.reply(from, "XdndStatus", accept ? 1 : 0, static_cast<long>(t.atom("XdndActionCopy")));
    // The pump lets the source read the last status before release, which then chooses between a
    // drop and a leave.
    source->pump();
    source->release();
    const auto last = t.next(*source, ClientMessage);
    ASSERT_TRUE(last);
    if (!accept) {
      EXPECT_EQ(last->xclient.message_type, t.atom("XdndLeave"));
      EXPECT_FALSE(source->busy());
      continue;
    }
    ASSERT_EQ(last->xclient.message_type, t.atom("XdndDrop"));
    EXPECT_TRUE(source->busy()) << "the files stay on offer until the target has finished";
    // The target fetches the files the way every toolkit does.
    XConvertSelection(t.display, t.atom("XdndSelection"), t.atom("text/uri-list"), t.atom("DROPPED"), t.window,
                      CurrentTime);
    XFlush(t.display);
    const auto notify = t.next(*source, SelectionNotify);
    ASSERT_TRUE(notify);
    ASSERT_EQ(notify->xselection.property, t.atom("DROPPED"));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 1024 longs and deletes the property (True) after reading. With format 8, count
    // is the number of bytes.
    ASSERT_EQ(XGetWindowProperty(t.display, t.window, t.atom("DROPPED"), 0, 1024, True, AnyPropertyType, &type,
                                 &format, &count, &after, &data),
              Success);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "file:///tmp/a%20b.txt\r\n");
    XFree(data);
    // XdndFinished with success (1) ends the drag. The source then stops being busy within about
    // 100 pumps.
    t.reply(from, "XdndFinished", 1, static_cast<long>(t.atom("XdndActionCopy")));
    for (int i = 0; i < 100 && source->busy(); ++i) {
      source->pump();
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(source->busy());
  }
  XCloseDisplay(t.display);
}

}  // namespace
}  // namespace vemo::e2e
