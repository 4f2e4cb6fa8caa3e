# The panelhost add-on: the panel's key events, read by the generic input
# protocol panelhost-events.xml into /panelhost/key-event/name, carried out on
# FlightGear's own instruments the way the panel's host carries them out:
# whole megahertz within the band with wrap, hundredths in 0.05 steps without
# carry into the megahertz, swaps, ADF and octal transponder digits, and the
# altimeter setting by one hectopascal. It also gives the output protocol the
# local time of day as hours, minutes and seconds.

var radio = func(kind, index) {
  return "/instrumentation/" ~ kind ~ "[" ~ index ~ "]/frequencies/";
};

var step_mhz = func(path, step, low, high) {
  var f = getprop(path ~ "standby-mhz") or 0;
  var mhz = math.floor(f + 0.0001);
  var hundredths = math.round((f - mhz) * 100);
  if (mhz < low or mhz > high) {
    mhz = low;
  } else {
    mhz = low + math.mod(mhz + step - low + (high - low + 1), high - low + 1);
  }
  setprop(path ~ "standby-mhz", mhz + hundredths / 100);
};

var step_hundredths = func(path, step) {
  var f = getprop(path ~ "standby-mhz") or 0;
  var mhz = math.floor(f + 0.0001);
  var fives = math.floor(math.round((f - mhz) * 100) / 5);
  fives = math.mod(fives + step + 20, 20);
  setprop(path ~ "standby-mhz", mhz + fives * 5 / 100);
};

var swap = func(path) {
  var a = getprop(path ~ "selected-mhz");
  setprop(path ~ "selected-mhz", getprop(path ~ "standby-mhz"));
  setprop(path ~ "standby-mhz", a);
};

# One decimal digit of the ADF frequency up (place 0.1, 1, 10 or 100), 9 wraps to 0.
var adf_digit = func(place) {
  var path = "/instrumentation/adf[0]/frequencies/selected-khz";
  var tenths = math.round((getprop(path) or 0) * 10);
  var unit = math.round(place * 10);
  var digit = math.mod(math.floor(tenths / unit), 10);
  var up = math.mod(digit + 1, 10);
  setprop(path, (tenths + (up - digit) * unit) / 10);
};

# One octal digit of the squawk up (place 1, 10, 100 or 1000), 7 wraps to 0.
var squawk_digit = func(place) {
  var path = "/instrumentation/transponder/id-code";
  var code = getprop(path) or 0;
  var digit = math.mod(math.floor(code / place), 10);
  var up = math.mod(digit + 1, 8);
  setprop(path, code + (up - digit) * place);
};

var baro = func(step) {
  var path = "/instrumentation/altimeter/setting-hpa";
  setprop(path, math.round(getprop(path) or 1013.25) + step);
};

var actions = {
  com1_preset_mhz_dec: func { step_mhz(radio("comm", 0), -1, 118, 136); },
  com1_preset_mhz_inc: func { step_mhz(radio("comm", 0), 1, 118, 136); },
  com1_preset_khz_dec: func { step_hundredths(radio("comm", 0), -1); },
  com1_preset_khz_inc: func { step_hundredths(radio("comm", 0), 1); },
  com2_preset_mhz_dec: func { step_mhz(radio("comm", 1), -1, 118, 136); },
  com2_preset_mhz_inc: func { step_mhz(radio("comm", 1), 1, 118, 136); },
  com2_preset_khz_dec: func { step_hundredths(radio("comm", 1), -1); },
  com2_preset_khz_inc: func { step_hundredths(radio("comm", 1), 1); },
  nav1_preset_mhz_dec: func { step_mhz(radio("nav", 0), -1, 108, 117); },
  nav1_preset_mhz_inc: func { step_mhz(radio("nav", 0), 1, 108, 117); },
  nav1_preset_khz_dec: func { step_hundredths(radio("nav", 0), -1); },
  nav1_preset_khz_inc: func { step_hundredths(radio("nav", 0), 1); },
  nav2_preset_mhz_dec: func { step_mhz(radio("nav", 1), -1, 108, 117); },
  nav2_preset_mhz_inc: func { step_mhz(radio("nav", 1), 1, 108, 117); },
  nav2_preset_khz_dec: func { step_hundredths(radio("nav", 1), -1); },
  nav2_preset_khz_inc: func { step_hundredths(radio("nav", 1), 1); },
  com1_swap: func { swap(radio("comm", 0)); },
  com2_swap: func { swap(radio("comm", 1)); },
  nav1_swap: func { swap(radio("nav", 0)); },
  nav2_swap: func { swap(radio("nav", 1)); },
  adf_hundreds_inc: func { adf_digit(100); },
  adf_tens_inc: func { adf_digit(10); },
  adf_units_inc: func { adf_digit(1); },
  adf_tenths_inc: func { adf_digit(0.1); },
  transponder_thousands_inc: func { squawk_digit(1000); },
  transponder_hundreds_inc: func { squawk_digit(100); },
  transponder_tens_inc: func { squawk_digit(10); },
  transponder_units_inc: func { squawk_digit(1); },
  altimeter_setting_inc: func { baro(1); },
  altimeter_setting_dec: func { baro(-1); },
};

# The local time of day for the output protocol (panelhost.xml), which cannot
# split FlightGear's one number of seconds since local midnight into hours,
# minutes and seconds itself.
var local_time = func {
  var t = getprop("/sim/time/local-day-seconds");
  if (t == nil) {
    t = (getprop("/sim/time/utc/day-seconds") or 0) + (getprop("/sim/time/local-offset") or 0);
  }
  # Whole seconds in 0 to 86399, whichever side of midnight the sum fell.
  t = math.mod(math.floor(t) + 2 * 86400, 86400);
  setprop("/panelhost/local-time/hour", math.floor(t / 3600));
  setprop("/panelhost/local-time/minute", math.mod(math.floor(t / 60), 60));
  setprop("/panelhost/local-time/second", math.mod(t, 60));
};

var main = func(addon) {
  local_time();
  # Every frame: the seconds the panel shows change with FlightGear's.
  maketimer(0, local_time).start();
  # Every write, even of the same text: two clicks are two steps.
  setlistener("/panelhost/key-event/name", func(node) {
    var text = node.getValue() or "";
    var name = substr(text, 0, 5) == "name=" ? substr(text, 5) : text;
    var action = actions[name];
    if (action != nil) {
      action();
      setprop("/panelhost/key-event/count", (getprop("/panelhost/key-event/count") or 0) + 1);
    }
  }, 0, 1);
  print("panelhost: carrying out the panel's key events");
};
