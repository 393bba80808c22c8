-- Wireshark dissector for the fusion splicer's packets (USB 03eb:6124, bulk endpoints 0x02 and
-- 0x81), as found in a Tessaly trace (TESSALY_TRACE, tessaly-cli --trace) or any usbmon capture.
--
-- Frame: FE EF, command, 16-bit length N, N payload bytes, XOR of bytes 2 .. N+4. Numbers are
-- little-endian. Requests: command 1 (setting write: setting 05 = model code, then its index),
-- command 2 (firmware: block 0 is the start packet with file size and kind code, later blocks
-- carry up to 504 file bytes), command 3 (read transfer: block 0 is the header request with a
-- selector, 1 history, 4 identity, 5 image with its number; later blocks are data requests with
-- offset and remaining). Replies: command 3 header reply (block 0 and the announced length L),
-- data reply (echoed block and data; the identity fields when the transfer asked for them),
-- command 2 acknowledgement (16 bytes: block and status).
--
-- Filter fields: tessaly.cmd, tessaly.length, tessaly.block, tessaly.selector, tessaly.image,
-- tessaly.offset, tessaly.remaining, tessaly.announced, tessaly.data, tessaly.fw_size,
-- tessaly.fw_kind, tessaly.ack_status, tessaly.setting, tessaly.model_index, tessaly.id.marker,
-- tessaly.id.model, tessaly.id.serial, tessaly.id.version, tessaly.checksum,
-- tessaly.checksum_ok. A bad checksum is an expert-info error.
--
-- Install: copy into Wireshark's Lua plug-in folder (Help > About > Folders); the Debian
-- package puts it in the global one.

local tessaly = Proto("tessaly", "Tessaly fusion splicer protocol")

local commands = { [1] = "Setting write", [2] = "Firmware write", [3] = "Read transfer" }
local selectors = { [1] = "History", [4] = "Identity", [5] = "Image" }
local kinds = { [0xAB] = "MLO", [0xAC] = "R8V1", [0xAD] = "R8V2", [0xAE] = "R8V3", [0xAF] = "R8V4" }
local settings = { [5] = "Model code" }

local f = {
    start = ProtoField.uint16("tessaly.start", "Start bytes", base.HEX),
    cmd = ProtoField.uint8("tessaly.cmd", "Command", base.DEC, commands),
    length = ProtoField.uint16("tessaly.length", "Payload length", base.DEC),
    block = ProtoField.uint16("tessaly.block", "Block", base.DEC),
    selector = ProtoField.uint8("tessaly.selector", "Selector", base.DEC, selectors),
    image = ProtoField.uint32("tessaly.image", "Image number", base.DEC),
    offset = ProtoField.uint32("tessaly.offset", "Offset", base.DEC),
    remaining = ProtoField.uint32("tessaly.remaining", "Remaining", base.DEC),
    announced = ProtoField.int32("tessaly.announced", "Announced length", base.DEC),
    data = ProtoField.bytes("tessaly.data", "Data"),
    fw_size = ProtoField.uint32("tessaly.fw_size", "File size", base.DEC),
    fw_kind = ProtoField.uint8("tessaly.fw_kind", "Kind code", base.HEX, kinds),
    ack_status = ProtoField.uint8("tessaly.ack_status", "Status", base.DEC,
        { [0] = "Taken", [1] = "Not taken" }),
    setting = ProtoField.uint8("tessaly.setting", "Setting", base.HEX, settings),
    model_index = ProtoField.uint8("tessaly.model_index", "Model index", base.DEC),
    id_marker = ProtoField.uint8("tessaly.id.marker", "Identity marker", base.HEX),
    id_model = ProtoField.uint8("tessaly.id.model", "Model code", base.HEX),
    id_serial = ProtoField.stringz("tessaly.id.serial", "Serial number"),
    id_version = ProtoField.uint32("tessaly.id.version", "Firmware version", base.DEC),
    checksum = ProtoField.uint8("tessaly.checksum", "Checksum", base.HEX),
    checksum_ok = ProtoField.bool("tessaly.checksum_ok", "Checksum good"),
}
tessaly.fields = f

local e_bad_checksum = ProtoExpert.new("tessaly.checksum_bad", "Bad checksum",
    expert.group.CHECKSUM, expert.severity.ERROR)
local e_bad_length = ProtoExpert.new("tessaly.length_bad", "Length field does not match the frame",
    expert.group.MALFORMED, expert.severity.WARN)
tessaly.experts = { e_bad_checksum, e_bad_length }

local direction_field = Field.new("usb.endpoint_address.direction")

-- Which selector the latest header request asked for, remembered per frame the first time the
-- frame is dissected, so that a data reply can be read as identity fields. "Visited" is no guide
-- to that first time: tshark's two-pass mode (-2) may leave this dissector out of its first
-- pass and still mark every frame visited in the second. A frame seen before reads as it read
-- then, whatever order frames come in again (a click in the window, the second pass).
local selector_at = {}
local last_selector = nil

local function xor_of(tvb, from, count)
    local x = 0
    for i = from, from + count - 1 do x = bit.bxor(x, tvb(i, 1):uint()) end
    return x
end

local function request(tvb, tree, pinfo, cmd, n)
    local p = 5
    if cmd == 1 and n >= 2 then
        tree:add_le(f.setting, tvb(p, 1))
        tree:add_le(f.model_index, tvb(p + 1, 1))
        return string.format("Setting write %d = %d", tvb(p, 1):uint(), tvb(p + 1, 1):uint())
    elseif cmd == 2 and n >= 2 then
        local block = tvb(p, 2):le_uint()
        tree:add_le(f.block, tvb(p, 2))
        if block == 0 and n >= 7 then
            tree:add_le(f.fw_size, tvb(p + 2, 4))
            tree:add_le(f.fw_kind, tvb(p + 6, 1))
            local kind = tvb(p + 6, 1):uint()
            return string.format("Firmware start: %s, %d bytes", kinds[kind] or string.format("kind 0x%02x", kind),
                tvb(p + 2, 4):le_uint())
        end
        if n > 2 then tree:add(f.data, tvb(p + 2, n - 2)) end
        return string.format("Firmware block %d, %d bytes", block, n - 2)
    elseif cmd == 3 and n >= 3 then
        local block = tvb(p, 2):le_uint()
        tree:add_le(f.block, tvb(p, 2))
        if block == 0 then
            local selector = tvb(p + 2, 1):uint()
            tree:add_le(f.selector, tvb(p + 2, 1))
            if selector_at[pinfo.number] == nil then
                selector_at[pinfo.number] = selector
                last_selector = selector
            end
            if selector == 5 and n >= 7 then
                tree:add_le(f.image, tvb(p + 3, 4))
                return string.format("Header request: image %d", tvb(p + 3, 4):le_uint())
            end
            return "Header request: " .. (selectors[selector] or string.format("selector %d", selector))
        elseif n >= 10 then
            tree:add_le(f.offset, tvb(p + 2, 4))
            tree:add_le(f.remaining, tvb(p + 6, 4))
            return string.format("Data request: block %d, offset %d, remaining %d", block,
                tvb(p + 2, 4):le_uint(), tvb(p + 6, 4):le_uint())
        end
    end
    return commands[cmd] or string.format("Command %d", cmd)
end

local function reply(tvb, tree, pinfo, cmd, size)
    -- A reply is read by its position: block echo at 5, data from 7 up to the checksum.
    if size < 8 then return "Reply (short)" end
    local block = tvb(5, 2):le_uint()
    tree:add_le(f.block, tvb(5, 2))
    if cmd == 2 then
        tree:add_le(f.ack_status, tvb(7, 1))
        return string.format("Acknowledgement: block %d", block)
    end
    if cmd == 3 and block == 0 and size >= 11 then
        tree:add_le(f.announced, tvb(7, 4))
        return string.format("Header reply: %d bytes", tvb(7, 4):le_int())
    end
    local count = size - 8
    if count > 0 then
        local data = tree:add(f.data, tvb(7, count))
        if selector_at[pinfo.number] == nil then selector_at[pinfo.number] = last_selector or false end
        if selector_at[pinfo.number] == 4 and count >= 30 then
            data:add_le(f.id_marker, tvb(7, 1))
            data:add_le(f.id_model, tvb(8, 1))
            data:add(f.id_serial, tvb(9, 24))
            data:add_le(f.id_version, tvb(33, 4))
            return string.format("Identity: SN %s, model 0x%02x, version %d", tvb(9, 24):stringz(),
                tvb(8, 1):uint(), tvb(33, 4):le_uint())
        end
    end
    return string.format("Data reply: block %d, %d bytes", block, count)
end

function tessaly.dissector(tvb, pinfo, root)
    local size = tvb:len()
    if size < 6 or tvb(0, 1):uint() ~= 0xFE or tvb(1, 1):uint() ~= 0xEF then return 0 end
    pinfo.cols.protocol = "TESSALY"
    local tree = root:add(tessaly, tvb())
    tree:add(f.start, tvb(0, 2))
    local cmd = tvb(2, 1):uint()
    tree:add(f.cmd, tvb(2, 1))
    local n = tvb(3, 2):le_uint()
    local length_item = tree:add_le(f.length, tvb(3, 2))

    -- The USB dissector's direction for the packet (0 sent, 1 received) is set on every pass;
    -- the endpoint field has a value only where a tree is built, which tshark's first pass
    -- (-2) does not do.
    local incoming
    if pinfo.p2p_dir == 0 or pinfo.p2p_dir == 1 then
        incoming = pinfo.p2p_dir == 1
    else
        local direction = direction_field()
        incoming = direction ~= nil and direction.value == 1
    end
    local summary
    if incoming then
        summary = reply(tvb, tree, pinfo, cmd, size)
    else
        if n + 6 ~= size then length_item:add_proto_expert_info(e_bad_length) end
        summary = request(tvb(0, math.min(size, n + 6)):tvb(), tree, pinfo, cmd, math.min(n, size - 6))
    end

    -- The checksum is the last byte read: the XOR of everything after the start bytes.
    local expected = xor_of(tvb, 2, size - 3)
    local actual = tvb(size - 1, 1):uint()
    tree:add(f.checksum, tvb(size - 1, 1))
    local ok_item = tree:add(f.checksum_ok, tvb(size - 1, 1), expected == actual)
    ok_item:set_generated()
    if expected ~= actual then
        ok_item:add_proto_expert_info(e_bad_checksum,
            string.format("Bad checksum: 0x%02x, the bytes give 0x%02x", actual, expected))
        summary = summary .. " [bad checksum]"
    end
    tree:append_text(": " .. summary)
    pinfo.cols.info = (incoming and "Reply " or "Request ") .. summary
    return size
end

local function heuristic(tvb, pinfo, root)
    if tvb:len() < 6 or tvb(0, 1):uint() ~= 0xFE or tvb(1, 1):uint() ~= 0xEF then return false end
    tessaly.dissector(tvb, pinfo, root)
    return true
end

-- A trace holds no descriptors, so the device is seldom known by its ids: the start bytes are.
tessaly:register_heuristic("usb.bulk", heuristic)
DissectorTable.get("usb.product"):add(0x03eb6124, tessaly)

function tessaly.init()
    selector_at = {}
    last_selector = nil
end
