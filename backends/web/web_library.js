// The browser's side of the web backend (an Emscripten JS library): the
// frame clock, the canvas, the input queue the page fills, the sound card.
// The page (quillmar-page.js) sets Module.quillmar up before the program
// starts: the canvas, the input queue, the sound card's calls.

mergeInto(LibraryManager.library, {
  // Waits for the browser's next animation frame (the display's retrace).
  // Idle (nothing shown or typed for a while), it waits instead for the next
  // input event, at most a second (as the host's clock does), so that a
  // reader left alone costs the tab nothing. A hidden tab gets no frames: a timer keeps the program
  // going slowly.
  web_next_frame__deps: ['$Asyncify'],
  web_next_frame: function (idle) {
    return Asyncify.handleSleep(function (wakeUp) {
      var q = Module.quillmar;
      var done = false;
      var wake = function () {
        if (done) return;
        done = true;
        q.wake = null;
        q.frameWake = null;
        wakeUp();
      };
      if (idle) {
        q.wake = wake;
        setTimeout(wake, 1000);
        return;
      }
      requestAnimationFrame(wake);
      if (document.hidden) setTimeout(wake, 100);
      q.frameWake = wake;  // a tab hidden meanwhile: the page wakes it (quillmar-page.js)
    });
  },

  // The system's random source, which this Emscripten's C library lacks:
  // the browser's cryptographic random numbers.
  getrandom: function (buffer, count, flags) {
    crypto.getRandomValues(HEAPU8.subarray(buffer, buffer + count));
    return count;
  },

  web_now_ms: function () {
    return performance.now();
  },

  // Shows width x height RGBA pixels at (0, top) of the canvas.
  web_present: function (pixels, width, height, top) {
    var q = Module.quillmar;
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    if (top > 0) {
      q.context.fillStyle = '#000';
      q.context.fillRect(0, 0, q.canvas.width, q.canvas.height);
    }
    q.context.putImageData(image, 0, top);
    q.presents++;
    if (q.presented) q.presented(top === 0 && height === q.canvas.height);
  },

  // The next input event the page queued, into the record at `event`:
  // kind (int32), x, y, modifiers (int32 each), then the key's name (24
  // bytes, UTF-8, zero-ended). Answers 0 when the queue is empty.
  web_take_event: function (event) {
    var q = Module.quillmar;
    if (q.events.length === 0) return 0;
    var e = q.events.shift();
    HEAP32[event >> 2] = e.kind;
    HEAP32[(event >> 2) + 1] = e.x | 0;
    HEAP32[(event >> 2) + 2] = e.y | 0;
    HEAP32[(event >> 2) + 3] = e.modifiers | 0;
    stringToUTF8(e.key || '', event + 16, 24);
    return 1;
  },

  // The screen's text for screen readers and the page's title.
  web_show_text: function (text, kind) {
    var q = Module.quillmar;
    if (q.showText) q.showText(UTF8ToString(text), kind);
  },

  web_set_title: function (title) {
    var text = UTF8ToString(title);
    if (document.title !== text) document.title = text;
  },

  // Sound: opens the card's output (an AudioContext at the card's rate that
  // takes sound in periods of periodFrames, the kit's mixer in the page's
  // sound worker); answers 1 when it runs, 0 when the browser has no sound
  // device for it.
  web_sound_open__deps: ['$Asyncify'],
  web_sound_open: function (rate, bits, channels, periodFrames) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.quillmar.openSound(rate, bits, channels, periodFrames).then(function (ok) { wakeUp(ok ? 1 : 0); },
                                                                         function () { wakeUp(0); });
    });
  },

  web_sound_close: function () {
    Module.quillmar.closeSound();
  },

  // Hands a song's bytes to the sound worker's libopenmpt; answers the
  // loader's code and writes the song's channel count to *channels.
  web_sound_load__deps: ['$Asyncify'],
  web_sound_load: function (bytes, length, channels) {
    var copy = HEAPU8.slice(bytes, bytes + length);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.quillmar.soundRequest({ cmd: 'load', bytes: copy.buffer }, [copy.buffer]).then(function (reply) {
        HEAP32[channels >> 2] = reply.channels | 0;
        wakeUp(reply.code);
      }, function () { wakeUp(1); });
    });
  },

  // A command to the card that answers nothing: free, mixer, play, volume.
  web_sound_command: function (command, value) {
    Module.quillmar.soundPost({ cmd: UTF8ToString(command), value: value });
  },
});
