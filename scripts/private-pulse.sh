# Sourced by the run and benchmark scripts: starts a private PulseAudio in the folder
# given (its runtime folder), with a null sink "speakers" as the default output and a
# default input "microphone" that is silent or plays a 440 Hz tone; sets $pulse to its
# process id.
#   start_private_pulse FOLDER [silence|tone]
start_private_pulse() {
  local folder=$1 microphone="module-null-source source_name=microphone"
  mkdir -p "$folder" && chmod 700 "$folder"
  # PulseAudio's own sine source hands its sound over in lumps seconds apart, which no
  # recording survives; a pipe fed in real time behaves like a sound card.
  [ "${2:-silence}" = tone ] &&
    microphone="module-pipe-source source_name=microphone file=$folder/microphone format=s16le rate=44100 channels=2"
  printf '%s\n' "load-module module-native-protocol-unix" \
    "load-module module-null-sink sink_name=speakers" \
    "load-module $microphone" \
    "set-default-sink speakers" "set-default-source microphone" >"$folder/default.pa"
  XDG_RUNTIME_DIR=$folder pulseaudio -n --daemonize=no --exit-idle-time=-1 -F "$folder/default.pa" \
    --log-level=error >/dev/null 2>&1 &
  pulse=$!
  for _ in $(seq 50); do
    if XDG_RUNTIME_DIR=$folder pactl info >/dev/null 2>&1; then
      [ "${2:-silence}" = tone ] || return 0
      # The pipe keeps only a few milliseconds, so what it holds while nobody records
      # comes as no burst at the start of a recording.
      python3 -c 'import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)' "$folder/microphone" 2>/dev/null || true
      # While the server is not reading, the pipe is full and the writer waits; the
      # leaky queue drops what the tone made meanwhile, so it never catches up in a
      # burst and runs ahead of real time.
      gst-launch-1.0 -q audiotestsrc is-live=true freq=440 volume=0.2 \
        ! audio/x-raw,format=S16LE,rate=44100,channels=2 \
        ! queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=50000000 \
        ! filesink buffer-mode=unbuffered location="$folder/microphone" \
        >/dev/null 2>&1 &
      tone=$!
      return 0
    fi
    sleep 0.1
  done
  echo "the private sound server did not start" >&2
  return 1
}

# Stops the server started above (and its tone) and waits until it has left its folder.
# A process ended by its signal makes wait return non-zero, which under set -e would end
# an exit trap before the server is stopped and the folder removed.
stop_private_pulse() {
  local process
  for process in ${tone:-} ${pulse:-}; do
    kill "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
  done
  return 0
}
