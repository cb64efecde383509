"""LibreOffice for the peer tests: soffice started with a profile of the test's own and driven
through UNO over a pipe named after the test and its process."""

import os
import subprocess
import time


def start_office(work, name):
    """Starts soffice (its profile in `work`) and waits up to two minutes for it to answer on its
    pipe; gives (process, component context, desktop). A process that ends or never answers is
    killed and the last connection error raised."""
    import uno
    pipe = "quorvel_%s_%d" % (name, os.getpid())
    proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"),
                             "--headless", "--invisible", "--norestore", "--nologo",
                             "--accept=pipe,name=%s;urp;" % pipe],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + 120
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            if time.time() > deadline or proc.poll() is not None:
                proc.kill()
                raise
            time.sleep(0.5)
    return proc, ctx, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)


def load_hidden(desktop, path):
    """Opens the file at `path` in the started office without a window; gives the document."""
    import uno
    from com.sun.star.beans import PropertyValue
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", True
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (hidden,))
