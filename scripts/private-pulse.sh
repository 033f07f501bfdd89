# Sourced by the run and benchmark scripts: starts a private sound server in the folder
# given (its runtime folder), with a null sink "speakers" as the default output and a
# default input "microphone" that is silent or plays a 440 Hz tone; sets $pulse to its
# process id. PulseAudio, or PipeWire with its PulseAudio server, as desktops run it.
#   start_private_pulse FOLDER [silence|tone]
#   start_private_pipewire FOLDER [silence|tone]
start_private_pulse() {
  local folder=$1 microphone="module-null-source source_name=microphone"
  mkdir -p "$folder" && chmod 700 "$folder"
  # PulseAudio's own sine source hands its sound over in lumps seconds apart, which no
  # recording survives; a pipe fed in real time behaves like a sound card.
  [ "${2:-silence}" = tone ] && microphone="module-pipe-source $(pipe_source_arguments "$folder")"
  printf '%s\n' "load-module module-native-protocol-unix" \
    "load-module module-null-sink sink_name=speakers" \
    "load-module $microphone" \
    "set-default-sink speakers" "set-default-source microphone" >"$folder/default.pa"
  XDG_RUNTIME_DIR=$folder pulseaudio -n --daemonize=no --exit-idle-time=-1 -F "$folder/default.pa" \
    --log-level=error >/dev/null 2>&1 &
  pulse=$!
  wait_for_private_pulse "$folder" || return 1
  [ "${2:-silence}" = tone ] && feed_tone "$folder"
  return 0
}

# PipeWire, its session manager and its PulseAudio server, on a session bus of their
# own; the speakers and the microphone are made through the PulseAudio server. The
# session manager leaves the machine's sound cards, cameras and Bluetooth to the
# desktop's own server.
start_private_pipewire() {
  local folder=$1 fragment=51-kiroda-private.lua
  mkdir -p "$folder/config/wireplumber/main.lua.d" "$folder/config/wireplumber/bluetooth.lua.d" && chmod 700 "$folder"
  printf '%s\n' "alsa_monitor.enabled = false" "v4l2_monitor.enabled = false" "libcamera_monitor.enabled = false" \
    >"$folder/config/wireplumber/main.lua.d/$fragment"
  echo "bluez_monitor.enabled = false" >"$folder/config/wireplumber/bluetooth.lua.d/$fragment"
  dbus-daemon --session --nofork --address="unix:path=$folder/bus" >/dev/null 2>&1 &
  bus=$!
  local run="env XDG_RUNTIME_DIR=$folder DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/bus"
  for _ in $(seq 50); do [ -S "$folder/bus" ] && break; sleep 0.1; done
  $run pipewire >/dev/null 2>&1 &
  pipewire=$!
  $run XDG_CONFIG_HOME="$folder/config" wireplumber >/dev/null 2>&1 &
  wireplumber=$!
  $run pipewire-pulse >/dev/null 2>&1 &
  pulse=$!
  wait_for_private_pulse "$folder" || return 1
  local pactl="env XDG_RUNTIME_DIR=$folder pactl"
  $pactl load-module module-null-sink sink_name=speakers >/dev/null || return 1
  if [ "${2:-silence}" = tone ]; then
    $pactl load-module module-pipe-source $(pipe_source_arguments "$folder") >/dev/null || return 1
  else
    $pactl load-module module-null-sink media.class=Audio/Source/Virtual sink_name=microphone >/dev/null || return 1
  fi
  # The devices count once the session manager has seen them.
  for _ in $(seq 100); do
    $pactl set-default-sink speakers 2>/dev/null && $pactl set-default-source microphone 2>/dev/null &&
      [ "$($pactl get-default-sink)" = speakers ] && break
    sleep 0.05
  done
  [ "${2:-silence}" = tone ] && feed_tone "$folder"
  return 0
}

pipe_source_arguments() {
  echo "source_name=microphone file=$1/microphone format=s16le rate=44100 channels=2"
}

wait_for_private_pulse() {
  for _ in $(seq 50); do
    XDG_RUNTIME_DIR=$1 pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the private sound server did not start" >&2
  return 1
}

# Plays the 440 Hz tone into the microphone's pipe; sets $tone to its process id.
feed_tone() {
  # The pipe keeps only a few milliseconds, so what it holds while nobody records
  # comes as no burst at the start of a recording.
  python3 -c 'import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)' "$1/microphone" 2>/dev/null || true
  # While the server is not reading, the pipe is full and the writer waits; the
  # leaky queue drops what the tone made meanwhile, so it never catches up in a
  # burst and runs ahead of real time.
  gst-launch-1.0 -q audiotestsrc is-live=true freq=440 volume=0.2 \
    ! audio/x-raw,format=S16LE,rate=44100,channels=2 \
    ! queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=50000000 \
    ! filesink buffer-mode=unbuffered location="$1/microphone" \
    >/dev/null 2>&1 &
  tone=$!
}

# Stops the server started above (and its tone) and waits until it has left its folder.
# A process ended by its signal makes wait return non-zero, which under set -e would end
# an exit trap before the server is stopped and the folder removed.
stop_private_pulse() {
  local process
  for process in ${tone:-} ${pulse:-} ${wireplumber:-} ${pipewire:-} ${bus:-}; do
    kill "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
  done
  return 0
}
