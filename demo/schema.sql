-- Maintenance database: work orders, their workers and materials, and the code table.
-- Plain SQL that SQLite and PostgreSQL both take. Amounts and hours are NUMERIC: SQLite keeps
-- them as numbers and the data layer reads them back as exact decimal text.
CREATE TABLE prjconf (
    para_typ  CHAR(2)      NOT NULL,  -- code type: 01 department, 02 work type, 03 team, ...
    para_cd   VARCHAR(20)  NOT NULL,
    para_drpt VARCHAR(60),
    CONSTRAINT prjconf_key PRIMARY KEY (para_typ, para_cd)
);

CREATE TABLE prjmaintain (
    id             INTEGER      NOT NULL PRIMARY KEY,
    apply_dept     VARCHAR(20),
    maintain_typ   VARCHAR(4),
    maintain_level VARCHAR(4),
    apply_item_cd  VARCHAR(20),
    check_idea_typ VARCHAR(4),
    begin_dt       TIMESTAMP,
    plan_dt        TIMESTAMP,
    assign_dt      TIMESTAMP,
    site           VARCHAR(200),
    apply_item     VARCHAR(400),
    notice1        TEXT,
    apply_oper     VARCHAR(20),
    state          VARCHAR(2)
);

CREATE TABLE prjrepairman (
    maintain_id INTEGER     NOT NULL,
    team        VARCHAR(20),
    worktype    VARCHAR(20),
    worker_nm   VARCHAR(20),
    manhour     NUMERIC(6,2)
);

CREATE TABLE prjmaterial (
    maintain_id   INTEGER     NOT NULL,
    team          VARCHAR(20),
    material_id   VARCHAR(20),
    material_nm   VARCHAR(60),
    material_nums NUMERIC(12,3),
    amount        NUMERIC(12,2)
);

CREATE INDEX prjrepairman_order ON prjrepairman (maintain_id);
CREATE INDEX prjmaterial_order ON prjmaterial (maintain_id);

-- The same rows with their codes looked up, for report templates that read views by name.
-- Scalar sub-queries, as the built-in route's queries have them: no display text gives NULL.
CREATE VIEW v_prjmaintain AS
SELECT (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '01' AND c.para_cd = t.apply_dept) AS "apply_deptNm",
       (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '08' AND c.para_cd = t.maintain_typ) AS "maintain_typNm",
       (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '10' AND c.para_cd = t.maintain_level) AS "maintain_levelNm",
       (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '12' AND c.para_cd = t.apply_item_cd) AS "apply_item_cdNm",
       (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '14' AND c.para_cd = t.check_idea_typ) AS "check_idea_typNm",
       t.*
  FROM prjmaintain t;

CREATE VIEW v_prjrepairman AS
SELECT (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '03' AND c.para_cd = t.team) AS "TeamNm",
       (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '02' AND c.para_cd = t.worktype) AS "WorktypeNm",
       t.*
  FROM prjrepairman t;

CREATE VIEW v_prjmaterial AS
SELECT (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '03' AND c.para_cd = t.team) AS "TeamNm",
       t.*
  FROM prjmaterial t;
