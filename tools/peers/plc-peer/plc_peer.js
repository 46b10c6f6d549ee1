// plc-peer: the line's PLC behind an OPC UA server (node-opcua), for tests
// and the demo. Serves the demo line's tags in namespace 2 as string node
// ids (station-ready DSR, data-ready DTR, the 32 data tags NAME[0..31]) and
// plays the PLC's side of the handshake for each box given:
//
//   1. wait until the station sets DSR to 1 (station ready);
//   2. put the box's character codes in the data tags (the rest empty) and
//      set DTR to 1;
//   3. wait until the station resets DTR to 0 (or, with --take-timeout,
//      withdraw the box: DTR back to 0), then go on with the next box.
//
// Prints "listening on PORT" once serving, every write a client makes
// ("write DSR 0"), and the progress of the boxes, one line each on stdout.
"use strict";

const fs = require("fs");
const path = require("path");

const usage = `usage: plc-peer [OPTIONS] [BOX...]

A PLC peer for "Asuan" lines: an OPC UA server (opc.tcp, security None,
anonymous) with the line's tags, which hands the station one box after the
other through the DSR/DTR handshake.

  --port N          TCP port (default 4840, the demo plant's PLC_TAG_SERVER
                    opc.tcp://localhost:4840 for line 4; 0 = any free port)
  --dsr NAME        station-ready tag (default Linha04.Balanca.DSR)
  --dtr NAME        data-ready tag (default Linha04.Balanca.DTR)
  --data NAME       base name of the 32 data tags NAME[0]..NAME[31]
                    (default Linha04.Balanca.Dados)
  --data-type T     type of the data tags: int16 (default) or string
  --tag-type T      type of DSR and DTR: int16 (default), boolean or string
  --boxes FILE      boxes to present, one reading string per line
  --no-wait-dsr     present each box without waiting for DSR = 1
  --take-timeout MS withdraw a box the station has not taken within MS
                    milliseconds (DTR back to 0, "box N not taken"), keep its data
                    one more second (a read under way sees it whole) and go on
  --interval MS     wait MS milliseconds after a box before presenting the next
  --refuse-dtr-writes N  answer the first N writes of DTR with BadNotWritable
                    ("refused write DTR 0"), as a PLC that missed them
  --exit-after-boxes  stop serving once the last box has been taken
  --pki DIR         folder for the server's certificate (default: beside this program)
  --help            this text

Each BOX is a reading string of at most 32 characters; its character codes go
to the data tags in order. A BOX "raw:V0,V1,..." puts the values themselves in
the data tags (with --data-type string any text, e.g. raw:48,x for a tag that
holds no character code). Tags are string node ids in namespace 2, e.g.
ns=2;s=Linha04.Balanca.DTR. Stop with Ctrl-C (or SIGTERM).`;

function parseArguments(argv) {
    const o = {
        port: 4840, dsr: "Linha04.Balanca.DSR", dtr: "Linha04.Balanca.DTR",
        data: "Linha04.Balanca.Dados", dataType: "int16", tagType: "int16", boxes: [],
        waitDsr: true, exitAfterBoxes: false, takeTimeout: 0, interval: 0, refuseDtr: 0, pki: path.join(__dirname, "pki"),
    };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) fail(`${a} needs a value`);
            return argv[++i];
        };
        switch (a) {
        case "--help": case "-h": console.log(usage); process.exit(0); break;
        case "--port": o.port = Number(value()); break;
        case "--dsr": o.dsr = value(); break;
        case "--dtr": o.dtr = value(); break;
        case "--data": o.data = value(); break;
        case "--data-type": o.dataType = value(); break;
        case "--tag-type": o.tagType = value(); break;
        case "--boxes":
            o.boxes.push(...fs.readFileSync(value(), "latin1").split(/\r?\n/).filter((l) => l.length));
            break;
        case "--no-wait-dsr": o.waitDsr = false; break;
        case "--exit-after-boxes": o.exitAfterBoxes = true; break;
        case "--take-timeout": o.takeTimeout = Number(value()); break;
        case "--interval": o.interval = Number(value()); break;
        case "--refuse-dtr-writes": o.refuseDtr = Number(value()); break;
        case "--pki": o.pki = value(); break;
        default:
            if (a.startsWith("--")) fail(`unknown option ${a}`);
            o.boxes.push(a);
        }
    }
    if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) fail("--port: not a port number");
    if (!["int16", "string"].includes(o.dataType)) fail("--data-type: int16 or string");
    if (!["int16", "boolean", "string"].includes(o.tagType)) fail("--tag-type: int16, boolean or string");
    if (!Number.isInteger(o.takeTimeout) || o.takeTimeout < 0) fail("--take-timeout: milliseconds");
    if (!Number.isInteger(o.interval) || o.interval < 0) fail("--interval: milliseconds");
    if (!Number.isInteger(o.refuseDtr) || o.refuseDtr < 0) fail("--refuse-dtr-writes: a count");
    for (const b of o.boxes) {
        if (b.startsWith("raw:")) {
            const values = b.slice(4).split(",");
            if (values.length > 32) fail(`box "${b}" has more than 32 values`);
            if (o.dataType === "int16" && values.some((v) => !/^-?\d+$/.test(v)))
                fail(`box "${b}": int16 data tags hold integers only (use --data-type string)`);
        } else if (b.length > 32) {
            fail(`box "${b}" has more than 32 characters`);
        }
    }
    return o;
}

function fail(message) {
    console.error(`plc-peer: ${message}`);
    process.exit(2);
}

function say(line) {
    process.stdout.write(line + "\n");
}

let opcua;
try {
    opcua = require("node-opcua");
} catch (e) {
    fail(`node-opcua is not installed beside this program (${e.message}); ` +
         "run tools/peers/plc-peer-install BUILD/plc-peer");
}
const { OPCUAServer, OPCUACertificateManager, Variant, DataType, StatusCodes,
        MessageSecurityMode, SecurityPolicy } = opcua;

async function main() {
    const o = parseArguments(process.argv.slice(2));
    fs.mkdirSync(o.pki, { recursive: true });
    const serverCertificateManager = new OPCUACertificateManager({
        automaticallyAcceptUnknownCertificate: true, rootFolder: o.pki });
    const server = new OPCUAServer({
        port: o.port,
        resourcePath: "",
        allowAnonymous: true,
        securityModes: [MessageSecurityMode.None],
        securityPolicies: [SecurityPolicy.None],
        serverCertificateManager,
        buildInfo: { productName: "plc-peer", manufacturerName: "station tests" },
    });
    await server.initialize();

    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.registerNamespace("urn:station:plc-peer");
    if (ns.index !== 2) fail(`the tags' namespace got index ${ns.index}, not 2`);

    // Folders for the dotted prefix of a tag name, created once.
    const folders = new Map();
    function folderFor(name) {
        const parts = name.split(".").slice(0, -1);
        let parent = addressSpace.rootFolder.objects;
        let prefix = "";
        for (const p of parts) {
            prefix = prefix ? `${prefix}.${p}` : p;
            if (!folders.has(prefix))
                folders.set(prefix, ns.addFolder(parent, { browseName: p, nodeId: `s=${prefix}` }));
            parent = folders.get(prefix);
        }
        return parent;
    }

    const types = {
        int16: { dataType: DataType.Int16, of: (v) => Number(v) | 0 },
        boolean: { dataType: DataType.Boolean, of: (v) => Boolean(v) },
        string: { dataType: DataType.String, of: (v) => String(v) },
    };
    // A tag whose value the peer and the clients share; `label` names it in the log.
    // `onWrite` may refuse a write by returning a bad status code.
    function addTag(name, label, type, initial, onWrite) {
        const t = types[type];
        const tag = { value: initial, changed: () => {} };
        ns.addVariable({
            componentOf: folderFor(name),
            browseName: name.split(".").pop(),
            nodeId: `s=${name}`,
            dataType: t.dataType === DataType.Int16 ? "Int16" :
                t.dataType === DataType.Boolean ? "Boolean" : "String",
            minimumSamplingInterval: 100,
            accessLevel: "CurrentRead | CurrentWrite",
            userAccessLevel: "CurrentRead | CurrentWrite",
            value: {
                get: () => tag.value === null ?
                    new Variant({ dataType: DataType.Null }) :
                    new Variant({ dataType: t.dataType, value: t.of(tag.value) }),
                set: (variant) => {
                    const refused = onWrite ? onWrite(variant.value) : undefined;
                    if (refused) return refused;
                    tag.value = variant.value;
                    tag.changed();
                    return StatusCodes.Good;
                },
            },
        });
        return tag;
    }
    const asNumber = (v) => (typeof v === "boolean" ? (v ? 1 : 0) : Number(v));
    const dsr = addTag(o.dsr, "DSR", o.tagType, 0, (v) => say(`write DSR ${asNumber(v)}`));
    let refusals = o.refuseDtr;
    const dtr = addTag(o.dtr, "DTR", o.tagType, 0, (v) => {
        if (refusals > 0) {
            --refusals;
            say(`refused write DTR ${asNumber(v)}`);
            return StatusCodes.BadNotWritable;
        }
        say(`write DTR ${asNumber(v)}`);
    });
    const data = [];
    for (let i = 0; i < 32; ++i)
        data.push(addTag(`${o.data}[${i}]`, `DATA${i}`, o.dataType, null,
            (v) => say(`write DATA[${i}] ${v}`)));

    await server.start();
    say(`listening on ${server.endpoints[0].port}`);
    say(`endpoint opc.tcp://localhost:${server.endpoints[0].port}`);

    let stopping = false;
    const stop = async () => {
        if (stopping) return;
        stopping = true;
        await server.shutdown(0);
        process.exit(0);
    };
    process.on("SIGINT", stop);
    process.on("SIGTERM", stop);

    // Resolves true when `tag` holds `value` (checked now and after every
    // write), false when `timeout` ms (0 = none) pass first.
    const until = (tag, value, timeout = 0) => new Promise((resolve) => {
        let timer = null;
        const done = (result) => {
            tag.changed = () => {};
            if (timer) clearTimeout(timer);
            resolve(result);
        };
        const check = () => {
            if (asNumber(tag.value) === value) done(true);
        };
        tag.changed = check;
        if (timeout > 0) timer = setTimeout(() => done(false), timeout);
        check();
    });
    const off = o.tagType === "boolean" ? false : o.tagType === "string" ? "0" : 0;
    const on = o.tagType === "boolean" ? true : o.tagType === "string" ? "1" : 1;

    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    for (let n = 0; n < o.boxes.length; ++n) {
        const box = o.boxes[n];
        if (n > 0 && o.interval > 0) await sleep(o.interval);  // --interval: the line's pace
        if (o.waitDsr) await until(dsr, 1);
        const values = box.startsWith("raw:") ? box.slice(4).split(",") :
            Array.from(box, (c) => String(c.charCodeAt(0)));
        for (let i = 0; i < 32; ++i)
            data[i].value = i < values.length ?
                (o.dataType === "int16" ? Number(values[i]) : values[i]) : null;
        dtr.value = on;
        say(`box ${n + 1} presented: ${box}`);
        if (await until(dtr, 0, o.takeTimeout)) {
            say(`box ${n + 1} taken`);
        } else {
            dtr.value = off;
            say(`box ${n + 1} not taken`);
            await sleep(1000);  // the line's pause before it offers the next box
        }
    }
    if (o.boxes.length) say("all boxes taken");
    if (o.exitAfterBoxes) await stop();
}

main().catch((e) => fail(e.stack || String(e)));
