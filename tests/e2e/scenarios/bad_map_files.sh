# shellcheck shell=bash
# A map file on the command line that is no whole map, or no regular file, ends the program
# with status 1 and says so, instead of opening an empty or partial world.
: >empty.vxl
head -c 100000 /dev/urandom >noise.vxl
head -c 300000 maps/hills.vxl >cut.vxl
cat maps/hills.vxl maps/hills.vxl >twice.vxl
mkdir -p folder.vxl
rm -f fifo.vxl
mkfifo fifo.vxl
rm -f loop.vxl
ln -s loop.vxl loop.vxl
for map in empty.vxl noise.vxl cut.vxl twice.vxl folder.vxl fifo.vxl loop.vxl /dev/zero; do
  timeout 30 ./client "$map" >out.log 2>&1
  status=$?
  [ "$status" = 1 ] || fail "$map: status $status, not 1"
  expect_log "ERROR .*Not a valid map: $map"
done
