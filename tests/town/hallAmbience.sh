# The outside ambience heard in the mix OpenAL Soft's wave back end captures,
# as the camera goes into the meeting hall and out (sourced by runHall.sh and
# runSession.sh after gameSession.sh; they set work, rate and the mix's file
# $work/mixer.wav).
# wait_until <tag> <condition> <value>: waits until a script condition holds
# (polled by the game), then its "T: <tag> <value>" line.
wait_until() {
  type_line "function T_until_$1() { if ($2) echo(\"T: $1 \" @ ($3)); else schedule(50, 0, T_until_$1); } T_until_$1();"
  wait_line "^T: $1 "
}
# The bytes the mix holds now, and the wait until it holds n more.
mix_bytes() { stat -c %s "$work/mixer.wav"; }
mix_grows() {
  local want=$(($1 + $2)) i
  for ((i = 0; i < 1800; i++)); do
    [ "$(mix_bytes)" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "the mix did not grow by $2 bytes"
}
# The root mean square of the mix's 16-bit samples between two byte offsets
# (of 32768).
rms_between() {
  python3 - "$work/mixer.wav" "$1" "$2" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
start, end = int(sys.argv[2]), int(sys.argv[3])
start += start & 1
body = data[start:end - ((end - start) & 1)]
s = struct.unpack("<%dh" % (len(body) // 2), body)
print(int(math.sqrt(sum(v * v for v in s) / max(len(s), 1))))
PY
}
# The level of four seconds of the mix from now (the ambience's own swells
# even out).
listen() {
  local from
  from=$(mix_bytes)
  mix_grows "$from" $((8 * rate))
  rms_between "$from" $((from + 8 * rate))
}
# ambience_falls <outside> <inside> <back>: the ambience is heard outside,
# inside it is at most 0.7 of that, back outside at least 0.7 of it.
ambience_falls() {
  [ "$1" -ge 300 ] || fail "the ambience outside is silent (rms $1)"
  [ $(($2 * 10)) -le $(($1 * 7)) ] || fail "the ambience inside (rms $2) is not below 0.7 of outside ($1)"
  [ $(($3 * 10)) -ge $(($1 * 7)) ] || fail "the ambience did not come back (rms $3 against $1)"
}
